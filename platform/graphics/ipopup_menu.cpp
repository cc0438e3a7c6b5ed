/*
 * Builds and edits a menu's item list. The adding methods each make an Item and pass it to insert,
 * which settles the position; the menu owns its items and, through them, their submenus.
 */
#include "platform/graphics/ipopup_menu.h"

namespace iplug::igraphics {

IPopupMenu::Item::Item(const char* text, int flags, std::unique_ptr<IPopupMenu> submenu)
    : text(text ? text : ""), flags(flags), submenu(std::move(submenu))
{
}

IPopupMenu::IPopupMenu(const char* title, int prefix, bool multipleChecks)
    : title(title ? title : ""), prefix(prefix), multipleChecks(multipleChecks)
{
}

IPopupMenu::Item* IPopupMenu::insert(int index, std::unique_ptr<Item> item)
{
    // A negative or too large index appends: with three items, 1 inserts before the second, while
    // 3 or 7 goes last.
    if (index < 0 || index >= NItems())
        index = NItems();
    return items.insert(items.begin() + index, std::move(item))->get();
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int flags)
{
    return insert(index, std::make_unique<Item>(text, flags));
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, IPopupMenu* submenu, int index)
{
    // Ownership passes here, so the caller must not delete the submenu.
    return insert(index, std::make_unique<Item>(text, Item::kNoFlags, std::unique_ptr<IPopupMenu>(submenu)));
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index)
{
    return insert(index, std::make_unique<Item>("", Item::kSeparator));
}

// Destroys items and submenus, so pointers from AddItem or GetItem dangle afterwards; the title
// stays.
void IPopupMenu::Clear()
{
    items.clear();
    chosen = -1;
    prefix = 0;
    multipleChecks = false;
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) const
{
    return index >= 0 && index < NItems() ? items[size_t(index)].get() : nullptr;
}

void IPopupMenu::CheckItem(int index, bool on)
{
    // Unchecking leaves the other items alone; checking an index outside the list clears every
    // check in single-check mode.
    for (int i = 0; i < NItems(); ++i)
        if (i == index)
            items[size_t(i)]->SetChecked(on);
        else if (!multipleChecks && on)
            items[size_t(i)]->SetChecked(false);
}

} // namespace iplug::igraphics
