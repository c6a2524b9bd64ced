#include "simphantom.h"

#include "ini2.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace {
// The phantom's own frame: millimetres from the plate's centre, for a plate
// of 30 x 40 mm; larger or smaller plates scale it evenly.
const double kFrameWidth = 0.030;
const double kFrameLength = 0.040;
// The unexposed rim, metres from every edge of the plate.
const double kMargin = 0.0008;
const uint64_t kSeed = 0x5eed7eed2026ull;

uint64_t mix(uint64_t v)
{
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ull;
    v ^= v >> 33;
    return v;
}

// A number in [0, 1) for a lattice point.
double hash01(int64_t i, int64_t j, uint64_t salt)
{
    const uint64_t h = mix(kSeed ^ salt ^
                           mix(static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(j)));
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Smooth noise in [-1, 1] with features about one unit apart.
double valueNoise(double u, double v, uint64_t salt)
{
    const double fu = std::floor(u), fv = std::floor(v);
    const int64_t i = static_cast<int64_t>(fu), j = static_cast<int64_t>(fv);
    double tu = u - fu, tv = v - fv;
    tu = tu * tu * (3.0 - 2.0 * tu);
    tv = tv * tv * (3.0 - 2.0 * tv);
    const double a = hash01(i, j, salt), b = hash01(i + 1, j, salt);
    const double c = hash01(i, j + 1, salt), d = hash01(i + 1, j + 1, salt);
    const double top = a + (b - a) * tu, bottom = c + (d - c) * tu;
    return 2.0 * (top + (bottom - top) * tv) - 1.0;
}

// A normally distributed number for the position (cells of 5 um, so every
// sample of any resolution has its own).
double gaussian(double x, double y)
{
    const int64_t i = static_cast<int64_t>(std::floor(x * 2e5)), j = static_cast<int64_t>(std::floor(y * 2e5));
    const double u1 = std::max(hash01(i, j, 1), 1e-12), u2 = hash01(i, j, 2);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

struct Tooth {
    double centre;    // mm across the plate
    double crownHalf; // half the crown's width
    double tilt;      // mm across a mm along
    bool filled;
};

const Tooth kTeeth[] = {
    {-9.6, 3.9, 0.06, false},
    {0.0, 4.4, 0.0, true},
    {9.4, 4.0, -0.05, false},
};

// The crown is a rounded box centred kCrownCentre mm along, the root tapers
// from the neck to its apex.
const double kCrownCentre = -8.0;
const double kCrownHalfHeight = 7.0;
const double kNeck = -3.0;
const double kApex = 14.0;

// Level of a point (u, v) in the phantom's frame, before noise.
double level(double u, double v)
{
    // The alveolar crest: soft tissue above, bone below.
    const double crest = -1.5 + 0.7 * std::sin(u * 0.45) + 0.25 * valueNoise(u * 0.3, 0.0, 3);
    double value = SimPhantomLevel::SoftTissue * (1.0 + 0.03 * valueNoise(u * 0.2, v * 0.2, 4));
    const bool inBone = v > crest;
    if (inBone) {
        // Trabecular bone: two scales of texture.
        // Trabecular bone: a coarse and a fine texture, and thin struts
        // where a third one crosses zero.
        const double struts = 1.0 - 2.0 * std::fabs(valueNoise(u / 0.45, v / 0.45, 8));
        const double texture = 0.06 * valueNoise(u / 0.7, v / 0.7, 5) + 0.03 * valueNoise(u / 0.25, v / 0.25, 6) -
                               0.05 * struts * struts * struts;
        value = SimPhantomLevel::Bone * (1.0 + texture);
    }
    for (const Tooth &t : kTeeth) {
        const double a = u - t.centre - t.tilt * (v - kCrownCentre);
        if (std::fabs(a) > t.crownHalf + 1.0)
            continue;
        if (v <= kNeck) {
            // The crown narrows towards the neck.
            const double half = t.crownHalf * (0.86 + 0.14 * std::min(1.0, (kNeck - v) / 8.0));
            const double ca = std::fabs(a) / half, cv = std::fabs(v - kCrownCentre) / kCrownHalfHeight;
            const double f = ca * ca * ca + cv * cv * cv;
            if (f > 1.0)
                continue;
            // The pulp chamber, then the filling, the enamel cap and the
            // dentin.
            const double pa = a / (0.33 * t.crownHalf), pv = (v + 6.3) / 2.8;
            if (pa * pa + pv * pv <= 1.0)
                return SimPhantomLevel::Pulp;
            if (t.filled) {
                const double wobble = 0.25 * valueNoise(a * 1.5, v * 1.5, 7);
                const double fa = (a - 0.7) / 2.3, fv = (v + 12.6) / 1.6;
                if (fa * fa + fv * fv <= 1.0 + wobble)
                    return SimPhantomLevel::Unexposed;
            }
            if (f > 0.45 && v < -4.5)
                return SimPhantomLevel::Enamel;
            return SimPhantomLevel::Dentin * (1.0 + 0.08 * ca * ca); // thinner towards its sides
        }
        if (v >= kApex)
            continue;
        const double s = (v - kNeck) / (kApex - kNeck);
        const double half = 0.8 * t.crownHalf * std::pow(1.0 - s, 0.6);
        const double d = std::fabs(a) - half;
        if (d <= 0.0) {
            if (std::fabs(a) <= 0.45 * (1.0 - s) + 0.12)
                return SimPhantomLevel::Pulp;
            return SimPhantomLevel::Dentin * (1.0 + 0.08 * (a / half) * (a / half));
        }
        // Around a root in the bone: the ligament space (more exposed),
        // then the denser lamina dura.
        if (inBone && d < 0.25)
            value = SimPhantomLevel::Bone * 1.15;
        else if (inBone && d < 0.55)
            value = SimPhantomLevel::Bone * 0.8;
    }
    return value;
}
} // namespace

bool simPlateContentFromText(const char *text, SimPlateContent &content)
{
    if (!text)
        return false;
    if (strcasecmp(text, "phantom") == 0) {
        content = SimPlateContent::Phantom;
        return true;
    }
    if (strcasecmp(text, "gradient") == 0) {
        content = SimPlateContent::Gradient;
        return true;
    }
    return false;
}

SimPlateContent simPlateContentSetting(ini2 &device, std::string *complaint)
{
    char text[1024] = ""; // ini2 fills up to 1024 bytes
    SimPlateContent content = SimPlateContent::Phantom;
    device.get("Simulation", "PlateContent", text, "phantom");
    const bool known = simPlateContentFromText(text, content);
    if (complaint)
        *complaint = known ? std::string()
                           : "[Simulation] PlateContent=" + std::string(text) +
                                 " is neither phantom nor gradient: the plates show the phantom";
    return content;
}

std::function<uint16_t(double x, double y)> simPlateSignal(SimPlateContent content, double width, double length)
{
    if (content != SimPlateContent::Phantom)
        return {};
    return [width, length](double x, double y) { return simPhantomValue(x, y, width, length); };
}

uint16_t simPhantomValue(double x, double y, double width, double length)
{
    if (!(width > 0.0) || !(length > 0.0))
        return SimPhantomLevel::Unexposed;
    const double margin = std::min(kMargin, 0.05 * std::min(width, length));
    double value;
    if (x < margin || y < margin || x > width - margin || y > length - margin) {
        value = SimPhantomLevel::Unexposed;
    } else {
        const double scale = std::min(width / kFrameWidth, length / kFrameLength);
        const double u = (x - width / 2.0) / scale * 1000.0, v = (y - length / 2.0) / scale * 1000.0;
        value = level(u, v);
    }
    value *= 1.0 + 0.015 * gaussian(x, y);
    return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 65535.0)));
}
