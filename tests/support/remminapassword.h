// A password as Remmina keeps one in a connection profile without a keyring, for the tests and
// benchmarks that run Remmina: FreeRDP 3 asks for a password a profile does not give, even over
// TLS, and Remmina then waits for the user. Link OpenSSL::Crypto.
#pragma once

#include <QByteArray>
#include <openssl/evp.h>

namespace krvtest {

// `text` encrypted as Remmina stores it: 3DES in CBC mode under the key and IV of its
// preferences' 32-byte `secret`, zero-padded to whole blocks, in Base64.
inline QByteArray RemminaPassword(const QByteArray& secret, const QByteArray& text) {
    QByteArray block = text;
    block.append(8 - text.size() % 8, '\0');
    QByteArray out(block.size() + 8, '\0');
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_des_ede3_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(secret.constData()),
                       reinterpret_cast<const unsigned char*>(secret.constData()) + 24);
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(block.constData()),
                      static_cast<int>(block.size()));
    EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(cipher);
    out.truncate(written + last);
    return out.toBase64();
}

} // namespace krvtest
