#include "platform/iplug/iparam.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace iplug {

namespace {

std::string shownText(const IParam& p, double normalized)
{
    WDL_String text;
    p.GetDisplay(normalized, true, text);
    return text.Get();
}

// The number a value text shows; a text that shows none ("-oo") is the
// bottom of the range.
double shownNumber(const IParam& p, double normalized)
{
    const std::string text = shownText(p, normalized);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() || std::isnan(v) ? -HUGE_VAL : v;
}

// Where a test that is false at the bottom of [0, 1] and true at its top
// turns true, narrowed in 60 halvings: the last value found false and the
// first found true.
template <typename Test>
std::pair<double, double> turningPoint(Test isTrue)
{
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (isTrue(mid) ? hi : lo) = mid;
    }
    return {lo, hi};
}

constexpr int kMaxDecimals = 6;
// Long enough for any "%.6f" of a sensible range; a longer text is cut.
constexpr int kMaxTextLength = 128;

// The fewest decimals that show every multiple of `step` exactly (0.01 -> 2,
// 0.005 -> 3, 1 -> 0). A step of zero or less means "continuous", which gets
// the most we ever show.
int decimalsFor(double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return kMaxDecimals;
    double scaled = step;
    for (int d = 0; d < kMaxDecimals; ++d, scaled *= 10.0) {
        // Steps such as 0.1 are not exact in binary: compare with a tolerance
        // relative to the scaled step.
        const double whole = std::round(scaled);
        if (whole >= 1.0 && std::fabs(scaled - whole) <= 1e-9 * scaled)
            return d;
    }
    return kMaxDecimals;
}

bool isLinear(const IParam::Shape& shape)
{
    // Anything that is not a usable exponent falls back to linear rather than
    // producing NaN for the host.
    return shape.exponent == 1.0 || !(shape.exponent > 0.0) || !std::isfinite(shape.exponent);
}

} // namespace

void IParam::init(EParamType kind, const char* paramName, double defaultPlain, double minPlain, double maxPlain,
                  double stepSize, const char* unitLabel, int flagBits, Shape curve)
{
    type = kind;
    name = paramName ? paramName : "";
    label = unitLabel ? unitLabel : "";
    minValue = minPlain;
    maxValue = maxPlain;
    step = stepSize;
    decimals = decimalsFor(stepSize);
    flags = flagBits;
    shape = curve;
    defaultValue = defaultPlain;
    value.store(Constrain(defaultPlain), std::memory_order_relaxed);
}

void IParam::InitDouble(const char* paramName, double defaultPlain, double minPlain, double maxPlain, double stepSize,
                        const char* unitLabel, int flagBits, const char* /*group*/, Shape curve, DisplayFunc func)
{
    items.clear();
    init(kTypeDouble, paramName, defaultPlain, minPlain, maxPlain, stepSize, unitLabel, flagBits, curve);
    SetDisplayFunc(func);
}

void IParam::InitInt(const char* paramName, int defaultPlain, int minPlain, int maxPlain, const char* unitLabel,
                     int flagBits, const char* /*group*/)
{
    items.clear();
    init(kTypeInt, paramName, defaultPlain, minPlain, maxPlain, 1.0, unitLabel, flagBits, ShapeLinear());
    SetDisplayFunc(nullptr);
}

void IParam::InitEnum(const char* paramName, int defaultPlain, std::initializer_list<const char*> itemTexts,
                      int flagBits, const char* /*group*/)
{
    items.clear();
    for (const char* text : itemTexts)
        items.emplace_back(text ? text : "");
    const int last = items.empty() ? 0 : int(items.size()) - 1;
    init(kTypeEnum, paramName, defaultPlain, 0.0, double(last), 1.0, "", flagBits, ShapeLinear());
    SetDisplayFunc(nullptr);
}

void IParam::Set(double plain)
{
    if (std::isnan(plain))
        return;
    value.store(Constrain(plain), std::memory_order_relaxed);
}

void IParam::SetNormalized(double normalized)
{
    if (std::isnan(normalized))
        return;
    value.store(FromNormalized(normalized), std::memory_order_relaxed);
}

double IParam::Constrain(double plain) const
{
    // NaN would survive every comparison below; the minimum is the one value
    // that is always safe to hand on (to display functions and tables).
    if (std::isnan(plain))
        return minValue;
    if (Stepped() && step > 0.0)
        plain = std::round(plain / step) * step;   // std::round: halves away from zero
    if (plain < minValue)
        return minValue;
    if (plain > maxValue)
        return maxValue;
    return plain;
}

double IParam::ToNormalized(double plain) const
{
    const double range = maxValue - minValue;
    if (!(range > 0.0))
        return 0.0;
    double n = (Constrain(plain) - minValue) / range;
    if (!isLinear(shape))
        n = std::pow(n, 1.0 / shape.exponent);
    return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

double IParam::FromNormalized(double normalized) const
{
    double n = std::isnan(normalized) ? 0.0 : normalized;
    n = n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
    if (!isLinear(shape))
        n = std::pow(n, shape.exponent);
    return Constrain(minValue + n * (maxValue - minValue));
}

void IParam::GetDisplay(WDL_String& text, bool withDisplayText) const
{
    GetDisplay(Value(), false, text, withDisplayText);
}

void IParam::GetDisplay(double shown, bool normalized, WDL_String& text, bool withDisplayText) const
{
    // A host may ask about any value at all; constraining first keeps display
    // functions (which index tables by the value) and the item list in range.
    const double plain = normalized ? FromNormalized(shown) : Constrain(shown);

    if (withDisplayText) {
        // Read the pointer once: another thread may replace it meanwhile.
        if (DisplayFunc func = GetDisplayFunc()) {
            text.Clear();
            func(plain, text);
            return;
        }
        if (type == kTypeEnum && !items.empty()) {
            const double last = double(items.size() - 1);
            const double index = std::trunc(plain);
            text.Set(items[size_t(index < 0.0 ? 0.0 : index > last ? last : index)].c_str());
            return;
        }
    }

    if (Stepped())
        text.SetFormatted(kMaxTextLength, "%d", int(plain));
    else
        text.SetFormatted(kMaxTextLength, "%.*f", decimals, plain);
}

bool IParam::StringToValue(const char* text, double& plain) const
{
    if (!text)
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            plain = double(i);
            return true;
        }
    }

    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || std::isnan(parsed))
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0')
        return false;
    plain = Constrain(parsed);
    return true;
}

int IParam::GetStepCount() const
{
    if (!Stepped() || !(maxValue > minValue))
        return 0;
    return int(std::lround((maxValue - minValue) / step));
}

const char* IParam::GetDisplayText(int index) const
{
    if (index < 0 || index >= NDisplayTexts())
        return "";
    return items[size_t(index)].c_str();
}

// Read through the texts the parameter shows: a stepped parameter's text is
// looked up among its steps; a continuous one whose display function rises
// with the value (dB, cents) is searched by the number its text shows.
// Anything else is an item text or a plain value.
bool IParam::valueOfText(const std::string& text, double& normalized) const
{
    const int steps = GetStepCount();
    for (int i = 0; i <= steps && steps > 0; ++i) {
        if (shownText(*this, double(i) / steps) == text) {
            normalized = double(i) / steps;
            return true;
        }
    }
    if (steps == 0 && GetDisplayFunc()) {
        for (double end : {0.0, 1.0}) {
            if (shownText(*this, end) == text) {
                normalized = end;
                return true;
            }
        }
        char* numberEnd = nullptr;
        const double wanted = std::strtod(text.c_str(), &numberEnd);
        if (numberEnd != text.c_str() && std::isfinite(wanted)) {
            // The values that show `wanted` lie between the first that shows
            // at least it and the last that shows at most it.
            const double first = turningPoint([&](double v) { return shownNumber(*this, v) >= wanted; }).second;
            const double last = turningPoint([&](double v) { return shownNumber(*this, v) > wanted; }).first;
            normalized = first <= last ? 0.5 * (first + last) : first;
            for (double candidate : {normalized, first, last}) {
                if (shownText(*this, candidate) == text) {
                    normalized = candidate;
                    break;
                }
            }
            return true;
        }
    }
    double plain = 0;
    if (!StringToValue(text.c_str(), plain))
        return false;
    normalized = ToNormalized(plain);
    return true;
}

} // namespace iplug
