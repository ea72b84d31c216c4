#include "editor.h"

int main(int argc, char** argv) {
    return runMapEditor(argc, argv);
}
