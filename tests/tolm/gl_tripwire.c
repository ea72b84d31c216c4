/* Preloaded into tolm by the tests that check a command makes no GL call:
   creating a GL context (EGL or GLX) or a texture, or drawing, ends the
   process with exit code 99 and names the call on standard error. */
#include <string.h>
#include <unistd.h>

static void trip(const char* name) {
    static const char prefix[] = "GL call: ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, name, strlen(name));
    (void)!write(2, "\n", 1);
    _exit(99);
}

#define TRIP(name)                                                                                 \
    void* name(void) {                                                                             \
        trip(#name);                                                                               \
        return 0;                                                                                  \
    }

TRIP(eglGetDisplay)
TRIP(eglGetPlatformDisplay)
TRIP(eglInitialize)
TRIP(eglCreateContext)
TRIP(glXCreateContext)
TRIP(glXCreateNewContext)
TRIP(glXMakeCurrent)
TRIP(glGenTextures)
TRIP(glTexImage2D)
TRIP(glDeleteTextures)
TRIP(glBegin)
