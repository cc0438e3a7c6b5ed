/*
 * Plain data with a default for each field, so a plug-in sets only what differs from zero, false
 * or an empty string.
 */
#pragma once

namespace iplug {

// What a plug-in tells the platform about itself at construction.
struct Config {
    int nParams = 0;
    int nPresets = 0;
    // The text fields are bare pointers that own nothing: what they point to must outlive each
    // copy of the struct.
    const char* channelIOStr = "";
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int vendorVersion = 0;
    int uniqueID = 0;
    int mfrID = 0;
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesMPE = false;
    bool plugDoesChunks = false;
    int plugType = 0;              // 1: instrument
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    int plugMinWidth = 0;
    int plugMaxWidth = 0;
    int plugMinHeight = 0;
    int plugMaxHeight = 0;
    bool plugHostResize = false;
    const char* bundleID = "";
    const char* appGroupID = "";
};

} // namespace iplug
