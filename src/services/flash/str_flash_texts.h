// Texts the STR flash driver answers its host with.
#pragma once

// Error id of a request this driver does not implement.
constexpr int kStrNotImplementedId = 5;

constexpr char kStrUnimplementedBlockEraseDone[] = "Unimplemented driver function block erase done";
constexpr char kStrUnimplementedProgramDirect[] = "Unimplemented driver function program direct";
constexpr char kStrUnimplementedVerify[] = "Unimplemented driver function verify";
constexpr char kStrUnimplementedReset[] = "Unimplemented driver function reset";
constexpr char kStrUnimplementedVersion[] = "Unimplemented driver function version";
constexpr char kStrUnimplementedReadArray[] = "Unimplemented driver function read array";
constexpr char kStrUnimplementedBlockErased[] = "Unimplemented driver function block_erased";
constexpr char kStrUnimplementedBlankMap[] = "Unimplemented driver function blank_map";

// Requests whose target algorithms this build does not carry yet.
constexpr char kStrUnavailableBlockErase[] = "Unimplemented driver function start block erase";
constexpr char kStrUnavailableCopyToFlash[] = "Unimplemented driver function copy to flash";
constexpr char kStrUnavailableBlockCrc[] = "Unimplemented driver function block crc";
