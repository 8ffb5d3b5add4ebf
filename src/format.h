// The fixed values of the MARVESK5 file formats and of its keystream.
//
// Every value here is part of the coded-file format: a coded file decodes only under the same
// values, so none of them may ever change.
#pragma once

#include <cstdint>
#include <string_view>

namespace mv5 {

// Version tag carried in columns 2-22 of a coded file's header line, and the title the dialogue
// shows. Both are fixed bytes of the file format and of the dialogue, never made from the package
// version: "V6.2" and "v6.2B" name the format release the files follow. The package version
// (project() in CMakeLists.txt, kPackageVersion in the generated mv5/version.h) keeps the same
// major.minor, 6.2, as long as it writes this format (version.h asserts it); its patch number
// moves with the package alone.
inline constexpr std::string_view VERSION = "$MARVESK5 V6.2 APR-86";
inline constexpr std::string_view kProgramTitle = "MARVESK5  PORTABLE CRYPTO-SYSTEM  v6.2B";
inline constexpr std::string_view kConfigFileName = "CONFIG.MV5";
inline constexpr std::string_view kSetupProgram = "mvsetup5";

// Limits of records and of the key bank.
inline constexpr int kPlainColumns = 80;  // columns of a plain text line that are used
inline constexpr int kLineSize = 512;     // LINE, POSTAB and the longest coded record
inline constexpr int kMaxKeys = 999;      // KEYS
inline constexpr int kMinDrawKeys = 3;    // a draw needs KEYS(1) and two generator seeds
inline constexpr int kMinTypedKeys = 4;   // keys asked for at the keyboard
inline constexpr int kHeaderLength = 48;  // columns of the header line

// Hash count of the key bank: running sum of the keys, truncating remainder by this modulus.
inline constexpr std::int32_t kHashModulus = 997;

// Reset values of the generators, used in place of a zero seed or a zero half.
inline constexpr std::int32_t kResetRANDJ3 = 314159265;
inline constexpr std::int32_t kResetRANDJ2a = 12345;
inline constexpr std::int32_t kResetRANDJ2b = 23456;
inline constexpr std::int32_t kResetRANDJ4a = 13579;
inline constexpr std::int32_t kResetRANDJ4b = 24680;

// Codes the character pass treats specially.
inline constexpr int kCodeQuestion = 63;  // stands for every code outside LOCODE..HICODE
inline constexpr int kCodeCR = 13;        // ends the character pass
inline constexpr int kCodeLF = 10;        // ends the character pass
inline constexpr int kCodeCtrlZ = 26;     // where a line would begin: end of the data

// What every record written to a file ends with, whatever the system's own line end: the coded
// file reads the same on every machine.
inline constexpr std::string_view kLineEnd = "\r\n";

// Exit statuses of a run.
inline constexpr int kExitNormal = 0;  // the normal end
inline constexpr int kExitStop = 1;    // a stop with a stop text, and every refusal
inline constexpr int kExitError = 2;   // an error report
inline constexpr int kExitUsage = 64;  // a command line that cannot be used

}  // namespace mv5
