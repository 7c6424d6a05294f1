// What the processor offers the scans beyond the portable ones, with the
// system's part in it: AVX2 whose state the system saves, and NEON.
#pragma once

namespace voltally::platform {

// True when the processor has AVX2 and the system saves its state.
bool processorHasAvx2();

// True when the processor has NEON.
bool processorHasNeon();

}  // namespace voltally::platform
