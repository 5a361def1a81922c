# CRC-32 update over the words [r4, r5] (r5 is the last word, inclusive),
# 32-bit PowerPC. In: r1 table, r3 CRC register, r4 first word, r5 last word.
# Out: r3 (not complemented). Each word's four bytes are fed in memory order;
# the two byte orders differ only in the four byte extractions.
        .text
.ifdef BIG
        .equ    S0, 24
        .equ    S1, 16
        .equ    S2, 8
        .equ    S3, 0
.else
        .equ    S0, 0
        .equ    S1, 8
        .equ    S2, 16
        .equ    S3, 24
.endif
        .macro  byte shift
        rlwinm  r7, r6, (32 - \shift) & 31, \shift, 31     # word >> shift
        xor     r7, r7, r3
        rlwinm  r7, r7, 2, 22, 29                          # (x & 0xFF) * 4
        lwzx    r7, r1, r7
        srwi    r3, r3, 8
        xor     r3, r3, r7
        .endm

loop:   cmplw   r4, r5
        bgt     done
        lwz     r6, 0(r4)
        addi    r4, r4, 4
        byte    S0
        byte    S1
        byte    S2
        byte    S3
        b       loop
done:   b       done
agent_end:                              # end of the agent (sections may be padded)
