// MD5 message digest (RFC 1321) for the framework's users: start a context,
// add data in pieces of any size, finish with the 16-byte digest. Nothing in
// the router client itself digests with it.
#pragma once

#include <cstdint>

struct Md5Context {
  uint32_t state[4];     // chaining values A, B, C, D
  uint32_t bitCount[2];  // bits added so far, low word first
  uint8_t block[64];     // the partial block not yet compressed
};

void md5Start(Md5Context *context);
void md5Add(Md5Context *context, const void *data, uint32_t length);
// Writes the digest and clears the context; start it again before reuse.
void md5Finish(uint8_t digest[16], Md5Context *context);
// The compression of one 64-byte block into state.
void md5Block(uint32_t state[4], const uint8_t block[64]);
