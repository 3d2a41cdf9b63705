/*
 * Keeps the resource tables in one map per kind, filled by the register functions and read by the
 * find functions. Only pointers are stored, so the tables and path strings must outlive every
 * lookup.
 */
#include "Resources.h"

#include <map>
#include <vector>

namespace {
struct Registry {
    std::map<UINT, const DialogTemplate*> dialogs;
    std::map<UINT, const MenuTemplate*> menus;
    std::map<UINT, const AcceleratorTableTemplate*> accelerators;
    std::map<UINT, std::vector<const char*>> icons;
};
// Built on first use, so static constructors in other source files can register before main, in
// whatever order they run.
Registry& registry() {
    static Registry r;
    return r;
}
} // namespace

void AfxRegisterDialog(const DialogTemplate* dialog) {
    // A second dialog with the same id replaces the first, as with menus and accelerators; icon
    // paths add up instead.
    registry().dialogs[dialog->id] = dialog;
}
void AfxRegisterMenu(const MenuTemplate* menu) {
    registry().menus[menu->id] = menu;
}
void AfxRegisterAccelerators(const AcceleratorTableTemplate* table) {
    registry().accelerators[table->menuId] = table;
}
void AfxRegisterIcon(UINT id, const char* path) {
    registry().icons[id].push_back(path);
}

const DialogTemplate* AfxFindDialog(UINT id) {
    auto it = registry().dialogs.find(id);
    return it == registry().dialogs.end() ? nullptr : it->second;
}

const MenuTemplate* AfxFindMenu(UINT id) {
    auto it = registry().menus.find(id);
    return it == registry().menus.end() ? nullptr : it->second;
}

const char* AfxFindAcceleratorKeys(UINT menuId, UINT id) {
    auto it = registry().accelerators.find(menuId);
    if (it == registry().accelerators.end())
        return nullptr;
    // The first row with the command's id wins.
    for (int i = 0; i < it->second->itemCount; ++i)
        if (it->second->items[i].id == id)
            return it->second->items[i].keys;
    return nullptr;
}

std::vector<const char*> AfxFindIconPaths(UINT id) {
    auto it = registry().icons.find(id);
    return it == registry().icons.end() ? std::vector<const char*>{} : it->second;
}
