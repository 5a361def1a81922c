# CRC-32 update over the words [r4, r5] (r5 is the last word, inclusive),
# MIPS32. In: r1 table, r3 CRC register, r4 first word, r5 last word.
# Out: r3 (not complemented). Each word's four bytes are fed in memory order;
# the two byte orders differ only in the four shift counts. Stops on the
# final break, where the breakpoint goes.
        .set    noreorder
        .set    noat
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
        srl     $7, $6, \shift
        xor     $7, $7, $3
        andi    $7, $7, 0xff
        sll     $7, $7, 2
        addu    $7, $7, $1
        lw      $7, 0($7)
        srl     $3, $3, 8
        .endm

loop:   sltu    $2, $5, $4              # past the last word?
        bnez    $2, done
        addiu   $4, $4, 4               # (delay slot)
        lw      $6, -4($4)
        byte    S0
        xor     $3, $3, $7
        byte    S1
        xor     $3, $3, $7
        byte    S2
        xor     $3, $3, $7
        byte    S3
        b       loop
        xor     $3, $3, $7              # (delay slot)
done:   break
agent_end:                              # end of the agent (sections may be padded)
