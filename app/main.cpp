#include "Viewer.h"
#include "WindowWorkaround.h"

int main() {
    installWindowWorkaround();
    return runViewer();
}
