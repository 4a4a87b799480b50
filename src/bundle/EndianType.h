// Byte order of the multi-byte reads of an EndianBinaryReader.
#pragma once
#include <cstdint>

enum class EndianType : int32_t { BigEndian = 0, LittleEndian = 1 };
