#pragma once
// The main menu's items by name, caption, shortcut and command code (see the .cpp).
extern const char* const MainMenuTable;
