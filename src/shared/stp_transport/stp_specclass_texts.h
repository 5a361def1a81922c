// The texts an endpoint reports: status texts that callers compare, log
// lines of the send and receive logs, notes filed with the logging client
// and warnings. Kept in one place so that tests can compare them exactly.
#pragma once

namespace stp_specclass_text {

// Display names.
constexpr const char *kUninitializedName = "Uninitialized STPSpecClass: 0x%llx";
// The arguments are a string and then two signed integers, and a caller has to match them in
// number, order and type, since the compiler may not check a format held in a constant. "G", 3 and
// 7 give "STP__G [3,7]".
constexpr const char *kEndpointName = "STP__%s [%d,%d]";
constexpr const char *kUnknownGroupName = "UnknownGroupName";
constexpr const char *kNullGroupName = "NULL groupName";
constexpr const char *kReceiveStatName = "%s[%d,%d]::msg_%s";
// Differs from kReceiveStatName only in the prefix after the colons, so the two counters of one
// message stay apart: "G[3,7]::send_ping" against "G[3,7]::msg_ping".
constexpr const char *kSendStatName = "%s[%d,%d]::send_%s";
// Follows the shape of kReceiveStatName with question marks for the two numbers. It holds no
// conversions and stops right after the prefix, so a message name can follow it directly.
constexpr const char *kInitialReceiveStat = "[?,?]::msg_";
constexpr const char *kInitialSendStat = "[?,?]::send_";

// Send refusals.
constexpr const char *kSendNullTransport = "Attempted send on NULL transport.";
constexpr const char *kSendNotNegotiated = "Attempted send before negotiation is complete.";
constexpr const char *kSendVirtualDown = "[send]: virtual connection is down";
constexpr const char *kSendPhysicalDown = "[send]: physical connection is down";
constexpr const char *kSendUnsupported = "[send]: sending a message the other side does not support";

// Negotiation and waits.
constexpr const char *kNegotiateNullTransport = "[sendNegotiate]: cannot send with NULL transport";
constexpr const char *kNegotiateVirtualDown = "[sendNegotiate]: virtual connection is down";
constexpr const char *kAwaitTagsNullTransport = "[awaitTags]: cannot receive tags on NULL transport";
constexpr const char *kAwaitTagsVirtualDown = "[awaitTags]: virtual connection is down";
constexpr const char *kAwaitTimedOut = "awaitNegotiate: timed out waiting for reply.";

// Send log.
constexpr const char *kLogSendFailed = "SEND FAILED: %s (%s)\n";
// Carries no newline, unlike kLogSendFailed, so the text logged next continues the same line.
constexpr const char *kLogSend = "SEND: ";
constexpr const char *kLogFailedToSend = "\tFAILED TO SEND: %s, transport indicates error";
// This text and the next three fit together as one line: the start, the count, a row per message
// and the end. One message "a" with format "b" gives SEND: msgs:(1)[{ name:a fmt:"b"  }  ] and, as
// none of the four holds a newline, the line is still open afterwards.
constexpr const char *kLogInterfaceStart = "SEND: msgs:";
constexpr const char *kLogInterfaceCount = "(%d)[";
constexpr const char *kLogInterfaceRow = "{ name:%s fmt:\"%s\"  } ";
constexpr const char *kLogInterfaceEnd = " ] ";
constexpr const char *kLogSendSync = "SEND: %s localRN: 0x%x, remoteRN: 0x%x. Sending CTL_MID_SYNC\n";

// Receive log.
constexpr const char *kLogRecvNegotiate = "RECV: CTL_MID_NEGOTIATE from service %s. localRN: 0x%x, remoteRN: 0x%x: ";
// Completes the line that kLogRecvNegotiate leaves open after its last colon. The newline is here,
// so logging anything between the two would split the entry.
constexpr const char *kLogRecvNegotiatePeer = "name: \"%s\", vstamp: \"%s\", flags: %d\n";
constexpr const char *kLogRecvInterface = "RECV: %s: localRN: 0x%x, remoteRN: 0x%x. Got CTL_MID_INTERFACE\n";
constexpr const char *kLogRecvSync = "RECV: %s: localRN 0x%x, remoteRN: 0x%x. Got CTL_MID_SYNC\n";
constexpr const char *kLogWarning = "WARNING: %s";

// Notes filed with the logging client under the display name.
constexpr const char *kNoteDelaying = "Note: Delaying delivery of %s (%d,%d)";
// Takes a name and then two integers, like the notes about delaying and delivering a single
// message, while the notes about a whole connection take no arguments.
constexpr const char *kNoteReceivingDown = "Note: Delivering when receiving is down: %s (%d,%d)";
constexpr const char *kNoteDelivered = "Note: Delivered delayed message %s (%d,%d)";
constexpr const char *kNoteDestroying =
    "Note: Destroying STPSpecClass after delivering last delayed message on connection";
constexpr const char *kNoteAllDelivered = "Note: Finished delivering all delayed messages on connection";
constexpr const char *kNoRowName = "N/A";

// Warnings.
constexpr const char *kUnexpectedAscii = "unexpected stp ascii message";
constexpr const char *kUnexpectedBinary = "unexpected stp binary message";
constexpr const char *kUnexpectedCommand = "unexpected stp command message";
constexpr const char *kUnknownType = "Unknown STP message type received";
constexpr const char *kSyncAlreadyPending =
    "Received synchronize when we already have a pending unhandled synchronize.\n";

// Field names of the control bodies and of commands.
constexpr const char *kFieldName = "name";
// Fields are found by these exact spellings, so changing one here without the other end doing the
// same would make the two ends disagree about a message body.
constexpr const char *kFieldVStamp = "vstamp";
constexpr const char *kFieldFlags = "flags";
constexpr const char *kFieldTags = "tags";
constexpr const char *kFieldMsgs = "msgs";
constexpr const char *kFieldId = "id";
constexpr const char *kFieldFmt = "fmt";
constexpr const char *kFieldAction = "__action";
constexpr const char *kFieldRet = "__ret";

}  // namespace stp_specclass_text
