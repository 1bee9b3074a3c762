/*
 * Both factories end in the ARGB constructor, so hue, chroma and tone are measured from the stored
 * colour and may differ from those requested.
 */
#include "ui/theme/color/hct.h"

#include "ui/theme/color/cam16.h"
#include "ui/theme/color/hct_solver.h"

namespace qv::material {

Hct::Hct(Argb argb) : _argb(argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    _hue = cam.hue;
    _chroma = cam.chroma;
    _tone = ColorMath::lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone) { return Hct(HctSolver::solveToArgb(hue, chroma, tone)); }

Hct Hct::fromArgb(Argb argb) { return Hct(argb); }

}  // namespace qv::material
