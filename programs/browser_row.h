#pragma once

// A row of the browser's file list or a cell of its program list, as the
// instrument labels it: the item's position in its list and its name, or
// position -1 and "" for a row past the end of the list.
class BrowserRow {
public:
    virtual void setLabel(int index, const char* text) = 0;

protected:
    ~BrowserRow() = default;
};
