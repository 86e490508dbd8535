// The program's own icons, drawn in code so that every size stays sharp:
// 134 (the program: a page under a magnifying glass) and 138 (the page alone).
#pragma once

#include <QIcon>

namespace talve {

QIcon ProgramIcon();
QIcon PageIcon();

}  // namespace talve
