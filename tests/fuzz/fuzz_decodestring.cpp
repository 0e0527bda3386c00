// Scrambled secrets as stored by the suite: any bytes, read as a digit string
// and as text to expand first.

#include "FuzzCheck.h"
#include "connect/zeltEncrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    for (const bool hexInput : {true, false}) {
        const QByteArray out = DecodeString(input, hexInput);
        if (hexInput && out != input)
            fuzzCheck(out.size() * 2 <= input.size(), "decoded text longer than its digits allow");
    }
    // Whatever the key, scrambling and decoding give the text back.
    if (size > 0) {
        const QByteArray plain = input.mid(1);
        if (!plain.isEmpty())
            fuzzCheck(DecodeString(EncodeString(plain, data[0]), true) == plain, "encode/decode round trip");
    }
    return 0;
}
