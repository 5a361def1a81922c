// STR flash driver, first half: finding an STR device and describing its
// bank to the host (geometry and arch-info words), the bank set-up before the
// first erase or programming, and the sector protection check and unlock.
#pragma once

#include <cstdint>

#include "services/flash/host/host_plain.h"

// True when the STR signature is found. Leaves the smaller bank reading its
// array again.
bool str_check_chip(uint64_t ti);

// Large sectors are on unless the option turns them off with
// "&supportlargestr=0", "=no" or "=false"; on for a null option.
bool str_large_sector_support(const char *option);

// Detects the device at base (low 32 bits) and describes the bank that holds
// it; sets both selections to 1 and answers true on success, leaves them
// untouched and answers false otherwise.
bool str_detect(uint64_t base, uint64_t bi, uint8_t *algorithms_selected, uint8_t *geometry_selected,
                const char *option);

// Enables the flash interface when needed and marks the bank set up.
void str_bank_setup(uint64_t bi, ErrorInfo *einfo);

// True when the sector is protected. Needs the arch-info words of detection.
bool str_block_locked(uint64_t bi, uint32_t block, ErrorInfo *einfo);

// Lifts the protection of a sector when it is locked and the host allows it;
// reports id 2 in the record when it may not or cannot.
void str_unlock_block(uint64_t bi, int32_t block, ErrorInfo *einfo);

// Puts the bank at address back into read-array mode (no error record), so
// that reads see the flash contents and not signature or status words.
void str_read_array_at(uint64_t ti, uint64_t address);
