// The stand-in's built-in CPU shaders: the old-film camera effect and the dissolve of a UI picture.
#pragma once

#include "platform/engine/RenderImage.h"

namespace engine {
class Material;
}

namespace engine::builtin_shaders {

// Lens distortion (_distortion, _cubicDistortion, _scale), a sepia-toned contrast curve (_SepiaColor,
// _Contrast), a vignette (_VignetteTex when set, else a radial one; _VignetteAmount), scratches and
// dust scrolling with time (_ScratchesTex with _ScratchesXSpeed/_ScratchesYSpeed, _DustTex with
// _dustXSpeed/_dustYSpeed and _RandomValue), mixed over the source by _EffectAmount.
void oldFilm(const Material& material, const RenderImage& source, RenderImage& destination);

// Pixels whose noise value lies below _Cutoff become transparent, so that a rising cut-off eats the
// picture away in a fixed speckled pattern.
void dissolve(const Material& material, RenderImage& picture);

}  // namespace engine::builtin_shaders
