#pragma once

// X reports single presses only; a second press of the same button soon
// after the first and near it is a double click, as desktops count it.
class DoubleClickDetector {
public:
    static constexpr unsigned long kIntervalMs = 400;
    static constexpr int kDistancePx = 5;

    // True when this press completes a double click; the next press then
    // starts a new count.
    bool press(int button, unsigned long timeMs, int x, int y);
    void reset() { armed = false; }

private:
    bool armed = false;
    int lastButton = 0;
    unsigned long lastTime = 0;
    int lastX = 0, lastY = 0;
};
