#pragma once

// The ASCII control characters the machines' serial protocols are framed with.
namespace ovilar::control {

inline constexpr char NUL = 0x00;
inline constexpr char SOH = 0x01;
inline constexpr char STX = 0x02;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char FF = 0x0C;
inline constexpr char NAK = 0x15;
inline constexpr char SYN = 0x16;
inline constexpr char ETB = 0x17;

}  // namespace ovilar::control
