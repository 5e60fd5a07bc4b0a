// The chip's register and bit-field name databases. This build carries the
// rows the rest of the system refers to; the chip's full register map is
// not part of it.
#include <iterator>

#include "qvregs.h"

extern "C" {

const RegInfo QVRegisters[] = {
    {"SBRDG_BASE", 0x1000},
    {"SBRDG_EPC_PRIORITY", 0x1004},
    {"TRP_FE_CURR_MPEG_TS_LO_REG", QV_REG_STC_LO},
    {"TRP_FE_CURR_MPEG_TS_HI_REG", QV_REG_STC_HI},
    {"DPC_CONFIG_REG", QV_REG_DPC_CONFIG},
};
const int NumQVRegisters = static_cast<int>(std::size(QVRegisters));

const RegBitsInfo QVRegisterBits[] = {
    {"SBRDG_ADSP_APU_INTR_EN", 0x1018, 1, 1},
    {"EPC_COUNT", 0x200C, 31, 0},
};
const int NumQVRegBits = static_cast<int>(std::size(QVRegisterBits));

}  // extern "C"

namespace qvregs {
Database ChipDatabase() { return Database{QVRegisters, NumQVRegisters, QVRegisterBits, NumQVRegBits}; }
}  // namespace qvregs
