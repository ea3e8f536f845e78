#pragma once
// The page's stand-in for libsodium's header: exactly the functions and sizes the game's seal
// uses (platform/net/seal.cpp), with libsodium's own names and meanings. sodium_web.cpp does
// the work with the libsodium the page loads for play online (libsodium-wrappers-sumo), so the
// page's keys and tags are the desktop's to the byte. A running hash's state lives on the
// script's side; the state here only names it.

#include <cstddef>
#include <cstdint>

extern "C" {

#define crypto_pwhash_SALTBYTES 16U
#define crypto_pwhash_OPSLIMIT_INTERACTIVE 2ULL
#define crypto_pwhash_MEMLIMIT_INTERACTIVE 67108864ULL
#define crypto_pwhash_ALG_ARGON2ID13 2
#define crypto_kdf_CONTEXTBYTES 8U
#define crypto_kdf_KEYBYTES 32U

// A running HMAC-SHA-512/256, by its number on the script's side.
typedef struct crypto_auth_hmacsha512256_state {
  int handle;
} crypto_auth_hmacsha512256_state;

// A running BLAKE2b hash, by its number on the script's side.
typedef struct crypto_generichash_state {
  int handle;
} crypto_generichash_state;

// 0 once the page's libsodium is there, -1 before.
int sodium_init(void);
// Overwrites `len` bytes at `pnt` with zeros, in a way the compiler keeps.
void sodium_memzero(void* pnt, size_t len);
// Fills `buf` with `size` random bytes.
void randombytes_buf(void* buf, size_t size);
// 0 when the 32 bytes at `x` and `y` are the same, -1 when not; in constant time.
int crypto_verify_32(const unsigned char* x, const unsigned char* y);

// Argon2id of the password with `salt` (crypto_pwhash_SALTBYTES), `outlen` bytes into `out`.
int crypto_pwhash(unsigned char* out, unsigned long long outlen, const char* passwd,
                  unsigned long long passwdlen, const unsigned char* salt,
                  unsigned long long opslimit, size_t memlimit, int alg);

int crypto_auth_hmacsha512256_init(crypto_auth_hmacsha512256_state* state, const unsigned char* key,
                                   size_t keylen);
int crypto_auth_hmacsha512256_update(crypto_auth_hmacsha512256_state* state,
                                     const unsigned char* in, unsigned long long inlen);
// Writes the 32-byte tag and ends the state.
int crypto_auth_hmacsha512256_final(crypto_auth_hmacsha512256_state* state, unsigned char* out);

int crypto_generichash_init(crypto_generichash_state* state, const unsigned char* key,
                            size_t keylen, size_t outlen);
int crypto_generichash_update(crypto_generichash_state* state, const unsigned char* in,
                              unsigned long long inlen);
// Writes the `outlen`-byte hash and ends the state.
int crypto_generichash_final(crypto_generichash_state* state, unsigned char* out, size_t outlen);

// Subkey number `subkey_id` of `key` in context `ctx`, `subkey_len` bytes.
int crypto_kdf_derive_from_key(unsigned char* subkey, size_t subkey_len, std::uint64_t subkey_id,
                               const char ctx[crypto_kdf_CONTEXTBYTES],
                               const unsigned char key[crypto_kdf_KEYBYTES]);
}
