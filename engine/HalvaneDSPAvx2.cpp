// The engine's stages once more, compiled for processors with AVX2 (and without FMA contraction,
// like every engine file): HalvaneDSP::process runs this copy where the float functions take
// their AVX2 path, which needs the same instructions and more.
#include "engine/HalvaneDSP.h"

#if defined(HALVANE_STAGE_COPY_AVX2)
template void HalvaneDSP::processChunks<StageIsa::Avx2> (const ModeVoicing&, const BlockConstants&, float*,
                                                         float*, int) noexcept;
#endif
