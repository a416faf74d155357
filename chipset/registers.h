// The register state of the custom chips and the names of their offsets and bits: the
// floor that every unit of the chipset reads.
#pragma once
#include <cstdint>

// The registers repeat every 512 bytes: the offset of an address is address AND
// CUSTOM_OFFSET_MASK (word registers, so bit 0 is dropped).
constexpr uint32_t CUSTOM_OFFSET_MASK = 0x1FE;

// Register offsets.
namespace custom_reg {
constexpr uint32_t DMACONR = 0x002, VPOSR = 0x004, VHPOSR = 0x006, DSKDATR = 0x008;
constexpr uint32_t JOY0DAT = 0x00A, JOY1DAT = 0x00C, CLXDAT = 0x00E, ADKCONR = 0x010;
constexpr uint32_t POT0DAT = 0x012, POT1DAT = 0x014, POTGOR = 0x016, SERDATR = 0x018;
constexpr uint32_t DSKBYTR = 0x01A, INTENAR = 0x01C, INTREQR = 0x01E;
constexpr uint32_t VPOSW = 0x02A, COPCON = 0x02E;
constexpr uint32_t COP1LCH = 0x080, COP1LCL = 0x082, COP2LCH = 0x084, COP2LCL = 0x086;
constexpr uint32_t COPJMP1 = 0x088, COPJMP2 = 0x08A;
constexpr uint32_t DMACON = 0x096, INTENA = 0x09A, INTREQ = 0x09C, ADKCON = 0x09E;
constexpr uint32_t BPLCON0 = 0x100, BPLCON1 = 0x102, BPLCON2 = 0x104, BPLCON3 = 0x106;
constexpr uint32_t COLOR00 = 0x180;
}  // namespace custom_reg

// Bit 15 of DMACON, INTENA, INTREQ and ADKCON: set the other bits written as 1 (else
// clear them).
constexpr uint16_t SETCLR = 0x8000;
// INTENA / INTREQ bits.
constexpr uint16_t INT_TBE = 0x0001, INT_DSKBLK = 0x0002, INT_SOFT = 0x0004;
constexpr uint16_t INT_PORTS = 0x0008, INT_COPER = 0x0010, INT_VERTB = 0x0020;
constexpr uint16_t INT_BLIT = 0x0040, INT_AUD0 = 0x0080, INT_AUD1 = 0x0100;
constexpr uint16_t INT_AUD2 = 0x0200, INT_AUD3 = 0x0400, INT_RBF = 0x0800;
constexpr uint16_t INT_DSKSYN = 0x1000, INT_EXTER = 0x2000, INT_INTEN = 0x4000;
// DMACON bits (DMA_AUD0 << n: audio channel n).
constexpr uint16_t DMA_AUD0 = 0x0001, DMA_DISK = 0x0010, DMA_SPRITE = 0x0020;
constexpr uint16_t DMA_BLITTER = 0x0040, DMA_COPPER = 0x0080, DMA_BITPLANE = 0x0100;
constexpr uint16_t DMA_MASTER = 0x0200, DMA_BLITPRI = 0x0400;
constexpr uint16_t DMA_BBUSY = 0x4000, DMA_BZERO = 0x2000;
// The DMACON bits a write can change (DMA_BBUSY and DMA_BZERO are status bits of DMACONR).
constexpr uint16_t DMACON_WRITABLE = 0x1FFF;
// ADKCON bits: channel n modulates the volume (ADKCON_USE0V1 << n) or the period
// (ADKCON_USE0P1 << n) of channel n + 1.
constexpr uint16_t ADKCON_USE0V1 = 0x0001, ADKCON_USE0P1 = 0x0010;
// VPOSR: bit 15 is the long-frame bit (VPOS_LOF, chipset.h), bits 14-8 the Agnus
// identification (0x20: the PAL ECS Agnus), bit 0 line bit 8.
constexpr uint16_t VPOSR_AGNUS_ID = 0x2000;
// BPLCON0 bits.
constexpr uint16_t BPLCON0_HIRES = 0x8000, BPLCON0_BPU = 0x7000, BPLCON0_HAM = 0x0800;
constexpr uint16_t BPLCON0_DPF = 0x0400, BPLCON0_COLOR = 0x0200, BPLCON0_GAUD = 0x0100;
constexpr uint16_t BPLCON0_LPEN = 0x0008, BPLCON0_LACE = 0x0004, BPLCON0_ERSY = 0x0002;
// BPLCON3 after a chipset reset: PF2OF = 3 (playfield 2 from colour 8).
constexpr uint16_t BPLCON3_RESET = 0x0C00;

struct chipset_register_state {
    uint16_t dmacon;  // DMACON_WRITABLE bits only
    uint16_t intena;
    uint16_t intreq;
    uint16_t adkcon;
    uint16_t copcon;
    uint32_t cop1lc, cop2lc;
    uint16_t bplcon0, bplcon1, bplcon2, bplcon3;
    uint16_t bpldat[6];
    uint16_t color[32];
    // Last value written to each word register by any path, indexed by offset / 2.
    uint16_t custom_write_shadow[256];
};
extern chipset_register_state chipset_registers;

// The set/clear protocol of DMACON, INTENA, INTREQ and ADKCON.
inline uint16_t set_clear(uint16_t reg, uint16_t value) {
    if (value & SETCLR) return uint16_t(reg | (value & ~SETCLR));
    return uint16_t(reg & ~value);
}
