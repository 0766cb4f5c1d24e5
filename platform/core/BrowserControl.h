#pragma once
#include <string>

// Text in 16-bit code units, as URL templates and query URLs are held.
using URLString = std::u16string;

// The part of the embedded browser that the search broker drives.
class BrowserControl {
public:
    // Starts loading url and returns; the control reports completed documents later.
    virtual void Navigate(const URLString& url) = 0;

protected:
    ~BrowserControl() = default;
};
