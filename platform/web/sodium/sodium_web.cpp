// libsodium's functions of the seal, done by the libsodium the page loads (globalThis.sodium,
// libsodium-wrappers-sumo, ready before any game online begins). Each call copies its bytes
// out of the game's memory and the answer back in, at once: nothing here waits. (The scripts
// below compare with == alone: the C++ formatter would split ===.)

#include <emscripten.h>

#include "sodium.h"

namespace {

// Whether the page's libsodium has loaded and is ready.
EM_JS(int, SodiumReady, (), {
  const s = globalThis.sodium;
  return s && typeof s.crypto_auth_hmacsha512256_init == 'function' ? 1 : 0;
});

// A view made with subarray shares the game's memory, so the zeros land there; a slice would be
// wiped as a copy and leave the original as it was.
EM_JS(void, SodiumZero, (void* pointer, int size),
      { globalThis.sodium.memzero(HEAPU8.subarray(pointer, pointer + size)); });

EM_JS(void, SodiumRandom, (void* pointer, int size),
      { HEAPU8.set(globalThis.sodium.randombytes_buf(size), pointer); });

// Gives 1 for equal and 0 for different, the other way round from crypto_verify_32 below, which
// turns it into 0 and -1.
EM_JS(int, SodiumSame, (const unsigned char* x, const unsigned char* y, int size), {
  return globalThis.sodium.memcmp(HEAPU8.slice(x, x + size), HEAPU8.slice(y, y + size)) ? 1 : 0;
});

// The salt is read as 16 bytes, the value of crypto_pwhash_SALTBYTES, so the caller must hold that
// many.
EM_JS(int, SodiumPasswordHash,
      (unsigned char* out, int outSize, const char* password, int passwordSize,
       const unsigned char* salt, double opsLimit, double memLimit, int algorithm),
      {
        try {
          const key = globalThis.sodium.crypto_pwhash(
              outSize, HEAPU8.slice(password, password + passwordSize),
              HEAPU8.slice(salt, salt + 16), opsLimit, memLimit, algorithm);
          // Reached only when the derivation did not throw, so after a -1 from the wrapper's
          // refusal the bytes at out are as they were.
          HEAPU8.set(key, out);
          return 0;
        } catch (error) {
          return -1;  // out of memory, or limits it refuses
        }
      });

// Running states, by number: the script's side keeps the wrappers' own state address.
EM_JS(int, SodiumStart, (int kind, const unsigned char* key, int keySize, int outSize), {
  const s = globalThis.sodium;
  const bytes = keySize ? HEAPU8.slice(key, key + keySize) : null;
  const state = kind == 0 ? s.crypto_auth_hmacsha512256_init(bytes)
                          : s.crypto_generichash_init(bytes, outSize);
  const states = globalThis.velmoraSodiumStates || (globalThis.velmoraSodiumStates = new Map());
  const handle = (globalThis.velmoraSodiumNext = (globalThis.velmoraSodiumNext || 0) + 1);
  states.set(handle, {kind, state});
  return handle;
});

// A handle finds its entry only between SodiumStart and SodiumFinish; one already finished gives
// -1 and hashes nothing. The entry's kind picks the update function, so HMAC and BLAKE2b states
// can share one map and one run of numbers.
EM_JS(int, SodiumAdd, (int handle, const unsigned char* added, int size), {
  const entry = globalThis.velmoraSodiumStates && globalThis.velmoraSodiumStates.get(handle);
  if (!entry) return -1;
  const s = globalThis.sodium;
  const bytes = HEAPU8.slice(added, added + size);
  if (entry.kind == 0)
    s.crypto_auth_hmacsha512256_update(entry.state, bytes);
  else
    s.crypto_generichash_update(entry.state, bytes);
  return 0;
});

// Takes the entry out before computing, so a handle can finish once, and a second call gives -1
// without touching out. A state that is started but never finished stays in the map. outSize
// counts for kind 1 alone; the HMAC's tag is 32 bytes whatever it says.
EM_JS(int, SodiumFinish, (int handle, unsigned char* out, int outSize), {
  const states = globalThis.velmoraSodiumStates;
  const entry = states && states.get(handle);
  if (!entry) return -1;
  states.delete(handle);
  const s = globalThis.sodium;
  const result = entry.kind == 0 ? s.crypto_auth_hmacsha512256_final(entry.state)
                                 : s.crypto_generichash_final(entry.state, outSize);
  HEAPU8.set(result, out);
  return 0;
});

// The wrapper takes the context as a string, so its 8 bytes become 8 characters, one each. No
// terminator is looked for: a shorter context has to be padded to 8 bytes.
EM_JS(int, SodiumSubkey,
      (unsigned char* subkey, int subkeySize, double id, const char* context,
       const unsigned char* key),
      {
        const s = globalThis.sodium;
        const text = String.fromCharCode.apply(null, HEAPU8.slice(context, context + 8));
        HEAPU8.set(s.crypto_kdf_derive_from_key(subkeySize, id, text, HEAPU8.slice(key, key + 32)),
                   subkey);
        return 0;
      });

}  // namespace

extern "C" {

// Asks the page afresh each time, so a -1 early on can become 0 on a later call.
int sodium_init(void) {
  return SodiumReady() ? 0 : -1;
}

// With a length of 0 the script isn't called, so that case works even before the page's libsodium
// is there.
void sodium_memzero(void* pnt, size_t len) {
  if (len) SodiumZero(pnt, static_cast<int>(len));
}

void randombytes_buf(void* buf, size_t size) {
  if (size) SodiumRandom(buf, static_cast<int>(size));
}

int crypto_verify_32(const unsigned char* x, const unsigned char* y) {
  return SodiumSame(x, y, 32) ? 0 : -1;
}

int crypto_pwhash(unsigned char* out, unsigned long long outlen, const char* passwd,
                  unsigned long long passwdlen, const unsigned char* salt,
                  unsigned long long opslimit, size_t memlimit, int alg) {
  return SodiumPasswordHash(out, static_cast<int>(outlen), passwd, static_cast<int>(passwdlen),
                            salt, static_cast<double>(opslimit), static_cast<double>(memlimit),
                            alg);
}

// Only a number goes into the caller's struct: a copy of the struct names the same running hash,
// not a second one. Numbers start at 1, so a struct of zeros matches no entry.
int crypto_auth_hmacsha512256_init(crypto_auth_hmacsha512256_state* state, const unsigned char* key,
                                   size_t keylen) {
  state->handle = SodiumStart(0, key, static_cast<int>(keylen), 32);
  return 0;
}

int crypto_auth_hmacsha512256_update(crypto_auth_hmacsha512256_state* state,
                                     const unsigned char* in, unsigned long long inlen) {
  return SodiumAdd(state->handle, in, static_cast<int>(inlen));
}

int crypto_auth_hmacsha512256_final(crypto_auth_hmacsha512256_state* state, unsigned char* out) {
  return SodiumFinish(state->handle, out, 32);
}

// A keylen of 0 hashes without a key, since SodiumStart then passes null and does not read key.
// The caller gives outlen here and again to crypto_generichash_final, and the two should agree.
int crypto_generichash_init(crypto_generichash_state* state, const unsigned char* key,
                            size_t keylen, size_t outlen) {
  state->handle = SodiumStart(1, key, static_cast<int>(keylen), static_cast<int>(outlen));
  return 0;
}

int crypto_generichash_update(crypto_generichash_state* state, const unsigned char* in,
                              unsigned long long inlen) {
  return SodiumAdd(state->handle, in, static_cast<int>(inlen));
}

int crypto_generichash_final(crypto_generichash_state* state, unsigned char* out, size_t outlen) {
  return SodiumFinish(state->handle, out, static_cast<int>(outlen));
}

int crypto_kdf_derive_from_key(unsigned char* subkey, size_t subkey_len, std::uint64_t subkey_id,
                               const char ctx[crypto_kdf_CONTEXTBYTES],
                               const unsigned char key[crypto_kdf_KEYBYTES]) {
  return SodiumSubkey(subkey, static_cast<int>(subkey_len), static_cast<double>(subkey_id), ctx,
                      key);
}
}
