/*
 * Reports the version and commit fixed at build time; the text form adds the commit only when
 * there is one.
 */
#include "tolm_version/version.h"

#include "version_info.h"

const char* toolsetVersion() {
    return TOLM_VERSION;
}

const char* toolsetCommit() {
    return TOLM_COMMIT;
}

std::string toolsetVersionText() {
    std::string text = TOLM_VERSION;
    if (TOLM_COMMIT[0] != '\0')
        text += std::string(" (commit ") + TOLM_COMMIT + ")";
    return text;
}
