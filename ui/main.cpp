// qitong-disk: the desktop client of the cloud disk.
#include "ui/start_up.h"

int main(int argc, char** argv) { return qitong::ui::RunProgram(argc, argv); }
