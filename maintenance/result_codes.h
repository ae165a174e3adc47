#pragma once
// Result codes of maintenance steps. Each is also the id of its text in the bilingual table.
namespace vexlor {

inline constexpr int kResultOk = 0;
inline constexpr int kResultCreateSock = 24;
inline constexpr int kResultBindSock = 25;
inline constexpr int kResultSendto = 26;
inline constexpr int kResultNoPackage = 27;
inline constexpr int kResultBadPackage = 28;
inline constexpr int kResultConnect = 29;
inline constexpr int kResultSendData = 30;
inline constexpr int kResultNoReply = 31;
inline constexpr int kResultReplyBA = 32;
inline constexpr int kResultLanguageUnsupported = 33;
inline constexpr int kResultUpgradeFailed = 34;
inline constexpr int kResultProtocolVersion = 35;
inline constexpr int kResultPackageVersion = 36;
inline constexpr int kResultReplyDA = 37;
inline constexpr int kMessageFileAttrSend = 38;
inline constexpr int kMessageReadySend = 39;
inline constexpr int kMessageFileSend = 40;
inline constexpr int kResultRebootSend = 41;
inline constexpr int kResultDefaultSend = 42;
inline constexpr int kTextUpdated = 47;
inline constexpr int kResultBadUid = 56;
inline constexpr int kResultMacCharacter = 57;
inline constexpr int kResultMacLength = 58;
inline constexpr int kResultOther = 59;
// The UID was written, the MAC was not (identity writing of UID and MAC).
inline constexpr int kResultMacWrite = 60;
// The owner asked the job to stop (an interrupt): it sent nothing more and gave the device its
// own settings back.
inline constexpr int kResultStopped = 61;
// No temporary address was free (answered by nothing, claimed by no other job): not moved.
inline constexpr int kResultNoTemporary = 62;
// Another device or host answers at the temporary address: nothing was sent; moved back.
inline constexpr int kResultOtherAtTemporary = 63;
// The device does not answer at its temporary address: nothing was sent; moved back.
inline constexpr int kResultSilentAtTemporary = 64;
// The job was cut off by an end at once (a second interrupt) before it finished: not a success,
// and the device may be left on its temporary address.
inline constexpr int kResultCutOff = 65;
// The new address of an IP change answers (another device, or a host such as a PC or a
// printer), and none of the batch's range is free instead: nothing was sent.
inline constexpr int kResultNewAddressTaken = 66;

}  // namespace vexlor
