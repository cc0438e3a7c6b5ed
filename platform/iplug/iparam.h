#pragma once

#include "platform/wdl/wdl_string.h"

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

namespace iplug {

// One parameter of the plug-in: name, range, default, shape and value texts,
// with its value held as an atomic so that any thread may read or set it.
//
// Integer and enumeration parameters are stepped: setting one rounds the
// value to the nearest whole step (halves away from zero) before clamping it
// to the range. Real-valued ones keep any value inside the range; their step
// sets how many decimals the default value text shows.
class IParam {
public:
    enum EParamType { kTypeNone, kTypeInt, kTypeEnum, kTypeDouble };

    // A function that writes the value text of a plain value.
    using DisplayFunc = void (*)(double value, WDL_String& text);

    // The mapping between plain and normalised values.
    struct Shape {
        double exponent = 1.0;     // 1: linear; otherwise the power curve n^exponent
    };
    static Shape ShapeLinear() { return {}; }
    static Shape ShapePowCurve(double exponent) { return {exponent}; }

    IParam() = default;
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                    const char* label = "", int flags = 0, const char* group = "", Shape shape = ShapeLinear(),
                    DisplayFunc displayFunc = nullptr);
    void InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label = "",
                 int flags = 0, const char* group = "");
    void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> items, int flags = 0,
                  const char* group = "");

    // Values. Set and SetNormalized round (stepped kinds) and clamp; a value
    // that is not a number leaves the parameter as it is.
    double Value() const { return value.load(std::memory_order_relaxed); }
    int Int() const { return int(Value()); }
    void Set(double plain);
    void SetNormalized(double normalized);
    double GetNormalized() const { return ToNormalized(Value()); }
    void SetToDefault() { Set(defaultValue); }
    double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(defaultValue) : defaultValue; }

    // Plain value -> 0..1 (rounded to the step when stepped, clamped, shaped,
    // clamped again) and back (shaped, then rounded when stepped).
    double ToNormalized(double plain) const;
    double FromNormalized(double normalized) const;
    // The plain value after rounding (stepped kinds) and clamping.
    double Constrain(double plain) const;

    // The value text of the current value, or of `value` (plain, or
    // normalised when `normalized`). With `withDisplayText` an enumeration
    // shows its item text and a display function is used when one is set.
    void GetDisplay(WDL_String& text, bool withDisplayText = true) const;
    void GetDisplay(double value, bool normalized, WDL_String& text, bool withDisplayText = true) const;
    // The plain value a value text stands for: an item text, or a number.
    // False when the text is neither.
    bool StringToValue(const char* text, double& plain) const;
    // The normalised value a value text as this parameter shows it stands
    // for, also for texts a display function writes (dB, cents). False when
    // the text stands for no value.
    bool valueOfText(const std::string& text, double& normalized) const;

    // Replaces the display function; safe against a reader on another thread.
    void SetDisplayFunc(DisplayFunc f) { displayFunc.store(f, std::memory_order_release); }
    DisplayFunc GetDisplayFunc() const { return displayFunc.load(std::memory_order_acquire); }

    const char* GetName() const { return name.c_str(); }
    const char* GetLabel() const { return label.c_str(); }
    EParamType Type() const { return type; }
    bool Stepped() const { return type == kTypeInt || type == kTypeEnum; }
    double GetMin() const { return minValue; }
    double GetMax() const { return maxValue; }
    double GetStep() const { return step; }
    Shape GetShape() const { return shape; }
    // Whole steps from minimum to maximum for stepped kinds, 0 otherwise.
    int GetStepCount() const;
    int NDisplayTexts() const { return int(items.size()); }
    const char* GetDisplayText(int index) const;
    int GetFlags() const { return flags; }

private:
    void init(EParamType kind, const char* paramName, double defaultPlain, double minPlain, double maxPlain,
              double stepSize, const char* unitLabel, int flagBits, Shape curve);

    std::atomic<double> value{0.0};
    std::atomic<DisplayFunc> displayFunc{nullptr};
    EParamType type = kTypeNone;
    std::string name;
    std::string label;
    std::vector<std::string> items;
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double step = 1.0;
    int decimals = 0;
    int flags = 0;
    Shape shape;
};

} // namespace iplug
