#pragma once

#include <QImage>

namespace zix {

// Darkens faint marks of a polarity-normalised page (dark text on white, Format_Grayscale8):
// grey text on a near-black panel comes out of normalisation no darker than about 150, where
// the engine finds no line at all. Each mark whose darkest pixel is that light has its ink
// deepened so that its darkest pixel reaches the depth of ordinary text, shading kept; marks
// already dark and pale washes of background are left as they are.
QImage withFaintMarksDarkened(const QImage& grey);

}  // namespace zix
