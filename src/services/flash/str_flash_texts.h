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

