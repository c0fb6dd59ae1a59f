// The test main of the executables whose pictures decode in workers, as the program's do: the
// workers are started first, while the process is small and has no window or GL context, with
// the EMF converter the test target names (VARNOLT_TEST_CONVERTER, set by tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include "decode/decode.h"
#include "decode/isolation/converter.h"

int main(int argc, char** argv) {
    decode::SetConverterPathForTesting(VARNOLT_TEST_CONVERTER);
    decode::StartDecoding();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    decode::StopDecoding();
    return result;
}
