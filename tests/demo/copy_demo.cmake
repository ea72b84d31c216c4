# Fresh copies of the demo for the demo tests (see CMakeLists.txt).
# -DSOURCE: demo/ in the source tree; -DDEMO_COPY, -DCOMPILE_ROOT: the copies.
file(REMOVE_RECURSE ${DEMO_COPY} ${COMPILE_ROOT})
file(COPY ${SOURCE}/ DESTINATION ${DEMO_COPY} PATTERN tools EXCLUDE)
file(MAKE_DIRECTORY ${COMPILE_ROOT}/tesf)
file(COPY ${SOURCE}/tokens.txt DESTINATION ${COMPILE_ROOT})
file(COPY ${SOURCE}/tesf/demo.txt DESTINATION ${COMPILE_ROOT}/tesf)
# A new script starts as the template, as the editor's New Script does.
file(COPY_FILE ${SOURCE}/IniScriptText.txt ${COMPILE_ROOT}/tesf/new_script.txt)
