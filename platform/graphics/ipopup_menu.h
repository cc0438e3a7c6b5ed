#pragma once

#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

// A popup menu: a title and items, each with flags and maybe a submenu.
// After a choice the menu that holds the chosen item knows its index.
class IPopupMenu {
public:
    class Item {
    public:
        enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

        Item(const char* text, int flags = kNoFlags, std::unique_ptr<IPopupMenu> submenu = nullptr);

        const char* GetText() const { return text.c_str(); }
        int GetFlags() const { return flags; }
        bool GetEnabled() const { return !(flags & kDisabled); }
        bool GetChecked() const { return (flags & kChecked) != 0; }
        bool GetIsSeparator() const { return (flags & kSeparator) != 0; }
        void SetChecked(bool on) { flags = on ? flags | kChecked : flags & ~kChecked; }
        IPopupMenu* GetSubmenu() const { return submenu.get(); }

    private:
        std::string text;
        int flags;
        std::unique_ptr<IPopupMenu> submenu;
    };

    explicit IPopupMenu(const char* title = "", int prefix = 0, bool multipleChecks = false);

    // Appended at the end for a negative position; returns the item.
    Item* AddItem(const char* text, int index = -1, int flags = Item::kNoFlags);
    // The menu takes the submenu.
    Item* AddItem(const char* text, IPopupMenu* submenu, int index = -1);
    Item* AddSeparator(int index = -1);
    void Clear();

    int NItems() const { return int(items.size()); }
    Item* GetItem(int index) const;
    const char* GetTitle() const { return title.c_str(); }
    void SetTitle(const char* t) { title = t ? t : ""; }
    int GetPrefix() const { return prefix; }
    void SetPrefix(int p) { prefix = p; }
    bool GetCanMultiCheck() const { return multipleChecks; }
    void SetMultiCheck(bool multi) { multipleChecks = multi; }
    int GetChosenItemIdx() const { return chosen; }
    void SetChosenItemIdx(int index) { chosen = index; }
    Item* GetChosenItem() const { return GetItem(chosen); }
    // Checks one item; without multiple checks every other is unchecked.
    void CheckItem(int index, bool on);

private:
    Item* insert(int index, std::unique_ptr<Item> item);

    std::string title;
    int prefix;
    bool multipleChecks;
    int chosen = -1;
    std::vector<std::unique_ptr<Item>> items;
};

} // namespace iplug::igraphics
