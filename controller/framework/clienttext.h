// Texts that clients send over the network to be merged or stored (device
// settings, scan modes, image metadata): a text larger than this is
// refused with an error before it is parsed, so that no client can make
// the controller parse, hold or write an unbounded text.
#pragma once

const int kMaxClientTextBytes = 1 << 20; // 1 MB
