// The three programs built on the designer's main window: the designer, the
// data browsing program (tidewell) and the retouching program (pagemender).
// Each is the same window with the settings below; the menu items each
// program lets exist are tables here, read by the menu table.
#pragma once

#include <cstdint>
#include <string>

namespace qy {

enum class TProduct : std::uint8_t { Designer, Browser, Retoucher };

struct TProductSettings {
  const char* title;        // the application title set at start
  const char* programFile;  // the program's file in the suite's bin folder
  std::uint8_t moduleType;  // TEnvironment::ModuleType
  std::uint8_t productNumber;
  int highestViewKind;  // the document views this program has: 0 to this
  bool favorites;       // the favourites tree and its menus
  bool designOnOpen;    // an opened report keeps undo states and lists script errors
  // The main window's copy-data class: where the training program and other
  // programs reach it (event 1's "EditorHandle").
  const char* windowClass;
  bool trainingLink;  // the window answers the training program's events
};
const TProductSettings& ProductSettings(TProduct product);
// The About item's image in the menu image list.
inline int AboutImageIndex(TProduct product) { return 36 + ProductSettings(product).productNumber; }
// The product a program file name ("tidewell", "Pagemender.exe", ...)
// stands for; the designer for any other name.
TProduct ProductOfProgram(const std::string& fileName);

namespace menus {
struct MenuContext;
// Whether the user's rights, the command line and the installation let a
// menu item exist in the program; items a program does not name exist.
bool ProductAllows(const std::string& item, const MenuContext& c);
}  // namespace menus

}  // namespace qy
