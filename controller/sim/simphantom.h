// What a simulated plate carries: the exposure of an intra-oral X-ray of
// three teeth, or (for tests that compute the samples they expect) a plain
// gradient.
//
// The phantom is drawn in plate coordinates, x metres across the scan line
// from the plate's left edge and y metres from its front edge, so any mode's
// resolution samples the same picture; it is laid out for a 30 x 40 mm plate
// (crowns towards the front edge, roots towards the back) and scaled evenly
// to the plate it is made for. The signal is the plate's exposure, as the
// photomultiplier sees it (the images say so with their intensity sign 1,
// and the editor shows them inverted): the soft tissue around the crowns
// highest, then the bone around the roots with its fine texture, the pulp
// and root canals, the dentin and the enamel of the crowns; a metal filling
// lets nothing through, so it lies at the plate's unexposed base, like the
// unexposed margin of the plate, and is the brightest white of the picture.
// The noise follows the signal (its spread a share of it) and, like the
// texture, is drawn from a fixed seed out of the position alone: the same
// plate scanned twice gives the same samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ini2;

enum class SimPlateContent {
    Phantom,
    Gradient,
};

// [Simulation] PlateContent: "phantom" or "gradient" (any case); false for
// another text, content unchanged.
bool simPlateContentFromText(const char *text, SimPlateContent &content);

// [Simulation] PlateContent of the device settings; the phantom when the
// key is missing. A text that names no content gives the phantom and, in
// *complaint, the line to log (empty otherwise).
SimPlateContent simPlateContentSetting(ini2 &device, std::string *complaint);

// The signal of a plate of width x length metres that carries content; an
// empty function for the gradient (the board's own).
std::function<uint16_t(double x, double y)> simPlateSignal(SimPlateContent content, double width, double length);

// The phantom's signal at (x, y) metres on a plate of width x length metres.
uint16_t simPhantomValue(double x, double y, double width, double length);

// The phantom's levels before texture and noise.
struct SimPhantomLevel {
    static constexpr uint16_t Unexposed = 1500; // the plate's rim, and behind the filling
    static constexpr uint16_t Enamel = 9000;
    static constexpr uint16_t Dentin = 14000;
    static constexpr uint16_t Pulp = 21000;       // pulp chamber and root canals
    static constexpr uint16_t Bone = 27000;       // around the roots, textured
    static constexpr uint16_t SoftTissue = 42000; // around the crowns
};
