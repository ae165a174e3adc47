/*
 * Fuzz target that passes each input to HandleDeviceReply.
 */
#include "fuzz/maintenance/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexlor::fuzz::HandleDeviceReply(data, size);
    return 0;
}
