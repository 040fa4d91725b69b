#pragma once

#include <QtGlobal>

// The SM4 block cipher of GB/T 32907-2016: 128-bit key, 128-bit block, 32 rounds. One block
// at a time; chaining and padding belong to the caller. The round keys live only as long as
// the object and are wiped when it goes.
class Sm4Cipher
{
public:
    static constexpr int kBlockSize = 16;
    static constexpr int kKeySize = 16;

    explicit Sm4Cipher(const unsigned char* key16);
    ~Sm4Cipher();

    Sm4Cipher(const Sm4Cipher&) = delete;
    Sm4Cipher& operator=(const Sm4Cipher&) = delete;

    // `in` and `out` may be the same buffer.
    void encryptBlock(const unsigned char* in, unsigned char* out) const;
    void decryptBlock(const unsigned char* in, unsigned char* out) const;

private:
    void crypt(const unsigned char* in, unsigned char* out, bool decrypt) const;

    quint32 m_roundKeys[32];
};
