// SPDX-License-Identifier: MIT
// The 323 lines of KESTRAN.DAT, one row per line in file order. The macros
// check at compile time that each field has the room or width of its row;
// the rows are written with their line numbers, checked below, and stored
// without them.
#include "hostcfg/host_config_table.h"

#include <cstddef>

#include "hostcfg/host_config.h"

// Not constexpr: reaching it in a constant expression stops the build.
uint8_t field_size_mismatch(void);

// The row macros pass the size of the field and the size the row claims. When they agree the
// result is the room to store, so TEXT(1, version, 52) yields 52. When they differ, the call that
// is not constexpr is reached and ROWS cannot be initialised. Resizing a field in HostConfig
// therefore means changing its row as well.
static constexpr uint8_t checked(size_t actual, size_t stated, uint8_t room) {
    return actual == stated ? room : field_size_mismatch();
}

// The cast only makes the offset 16 bits wide. The tighter limit of 12 bits comes from the packing
// below and is checked by rows_fit_their_word.
#define FIELD(field) static_cast<uint16_t>(offsetof(HostConfig, field))
// sizeof does not evaluate its operand, so this needs no HostConfig object, and it works for an
// array element such as int_array[0] too.
#define SIZE(field) sizeof(HostConfig::field)
// The room is passed twice because for a text it is both the size expected of the field and the
// value stored in the row.
#define TEXT(n, field, room)                                                                       \
    { n, CFG_TEXT, checked(SIZE(field), room, room), FIELD(field) }
// Flags and numbers are checked against a fixed width and store a room of 0. Their width is later
// taken from FIELD_BYTES by kind, so the width given in each of these macros has to agree with
// that table.
#define FLAG(n, field)                                                                             \
    { n, CFG_FLAG, checked(SIZE(field), 1, 0), FIELD(field) }
#define NUM8(n, field)                                                                             \
    { n, CFG_INT8, checked(SIZE(field), 1, 0), FIELD(field) }
#define NUM16(n, field)                                                                            \
    { n, CFG_INT16, checked(SIZE(field), 2, 0), FIELD(field) }
#define NUM32(n, field)                                                                            \
    { n, CFG_INT32, checked(SIZE(field), 4, 0), FIELD(field) }
#define HEX16(n, field)                                                                            \
    { n, CFG_HEX16, checked(SIZE(field), 2, 0), FIELD(field) }
#define CHOICE(n, field)                                                                           \
    { n, CFG_CHOICE, checked(SIZE(field), 1, 0), FIELD(field) }
// There is no field to measure, so the room goes in unchecked and the offset is a plain 0. That 0
// is also the offset of version, so the kind has to be tested before the offset is used.
#define SCRATCH(n, room)                                                                           \
    { n, CFG_SCRATCH, room, 0 }
#define FIRST_CHAR(n, field, room)                                                                 \
    { n, CFG_FIRST_CHAR, checked(SIZE(field), 1, room), FIELD(field) }
#define YES_MASK(n, field, room)                                                                   \
    { n, CFG_YES_MASK, checked(SIZE(field), 1, room), FIELD(field) }

// A row as written: its line number and what CFG_LINES stores of it.
struct CfgRow {
    // Used only by the compile-time check of the row order; it is left out of the stored runs,
    // where the position alone gives the line.
    uint16_t line;
    uint8_t kind;
    uint8_t room;
    uint16_t offset;
};

// Rows stand in file order, but their fields need not: text_179 lies between text_28 and text_29
// in HostConfig. Each offset is taken from the field itself, so moving a field needs no change
// here, though it can split or join runs and so change CFG_RUN_COUNT.
static constexpr CfgRow ROWS[CFG_LINE_COUNT] = {
    TEXT(1, version, 52),
    TEXT(2, text_2, 16),
    TEXT(3, text_3, 14),
    FLAG(4, flag_4),
    FLAG(5, flag_5),
    NUM16(6, int_array[0]),
    NUM16(7, int_array[1]),
    NUM16(8, int_array[2]),
    NUM16(9, int_array[3]),
    NUM16(10, int_array[4]),
    NUM16(11, int_array[5]),
    NUM16(12, int_array[6]),
    NUM16(13, int_array[7]),
    NUM16(14, int_array[8]),
    NUM16(15, int_array[9]),
    NUM16(16, int_array[10]),
    NUM16(17, int_array[11]),
    NUM16(18, int_array[12]),
    NUM16(19, int_array[13]),
    NUM16(20, int_array[14]),
    NUM16(21, int_array[15]),
    NUM16(22, int_array[16]),
    NUM16(23, int_array[17]),
    TEXT(24, text_24, 32),
    TEXT(25, text_25, 32),
    TEXT(26, text_26, 32),
    TEXT(27, text_27, 32),
    TEXT(28, text_28, 32),
    TEXT(29, text_29, 32),
    TEXT(30, text_30, 32),
    TEXT(31, conf_file_path, 32),
    TEXT(32, text_32, 32),
    TEXT(33, text_33, 32),
    TEXT(34, text_34, 32),
    TEXT(35, text_35, 32),
    TEXT(36, text_36, 32),
    TEXT(37, text_37, 32),
    TEXT(38, text_38, 32),
    TEXT(39, text_39, 32),
    TEXT(40, text_40, 32),
    TEXT(41, text_41, 32),
    TEXT(42, text_42, 32),
    TEXT(43, text_43, 32),
    TEXT(44, text_44, 32),
    TEXT(45, text_45, 32),
    TEXT(46, text_46, 32),
    TEXT(47, text_47, 32),
    TEXT(48, text_48, 32),
    TEXT(49, text_49, 32),
    TEXT(50, text_50, 32),
    NUM8(51, byte_51),
    TEXT(52, comm_port, 8),
    NUM32(53, long_53),
    FLAG(54, flag_54),
    TEXT(55, text_55, 42),
    TEXT(56, text_56, 42),
    FLAG(57, flag_57),
    FLAG(58, flag_58),
    FLAG(59, flag_59),
    FLAG(60, flag_60),
    FLAG(61, flag_61),
    FLAG(62, flag_62),
    FLAG(63, flag_63),
    FLAG(64, flag_64),
    FLAG(65, flag_65),
    TEXT(66, text_66, 6),
    TEXT(67, text_67, 6),
    FLAG(68, flag_68),
    FLAG(69, flag_69),
    FLAG(70, flag_70),
    FLAG(71, flag_71),
    FLAG(72, flag_72),
    FLAG(73, flag_73),
    FLAG(74, flag_74),
    FLAG(75, flag_75),
    FLAG(76, flag_76),
    FLAG(77, flag_77),
    FLAG(78, flag_78),
    FLAG(79, flag_79),
    FLAG(80, flag_80),
    FLAG(81, flag_81),
    FLAG(82, flag_82),
    FLAG(83, flag_83),
    FLAG(84, flag_84),
    FLAG(85, flag_85),
    FLAG(86, flag_86),
    CHOICE(87, choice_87),
    FLAG(88, flag_88),
    NUM8(89, byte_89),
    FLAG(90, flag_90),
    NUM16(91, int_91),
    NUM8(92, byte_92),
    NUM8(93, byte_93),
    TEXT(94, text_94, 66),
    TEXT(95, text_95, 32),
    TEXT(96, text_96, 5),
    TEXT(97, text_array[0], 62),
    TEXT(98, text_array[1], 62),
    TEXT(99, text_array[2], 62),
    TEXT(100, text_array[3], 62),
    TEXT(101, text_array[4], 62),
    TEXT(102, text_array[5], 62),
    TEXT(103, text_array[6], 62),
    TEXT(104, text_array[7], 62),
    TEXT(105, text_array[8], 62),
    TEXT(106, text_array[9], 62),
    SCRATCH(107, 100),
    NUM16(108, highest_conference),
    NUM16(109, int_109),
    NUM8(110, byte_110),
    NUM8(111, byte_111),
    FLAG(112, flag_112),
    TEXT(113, text_113, 8),
    NUM8(114, byte_114),
    FLAG(115, flag_115),
    FLAG(116, flag_116),
    NUM8(117, byte_117),
    FLAG(118, flag_118),
    NUM8(119, byte_119),
    NUM16(120, int_120),
    NUM8(121, byte_array[0]),
    NUM8(122, byte_array[1]),
    NUM8(123, byte_array[2]),
    NUM8(124, byte_array[3]),
    NUM8(125, byte_array[4]),
    NUM8(126, byte_array[5]),
    NUM8(127, byte_array[6]),
    NUM8(128, byte_array[7]),
    NUM8(129, byte_array[8]),
    NUM8(130, byte_array[9]),
    NUM8(131, byte_array[10]),
    NUM8(132, byte_array[11]),
    NUM8(133, byte_array[12]),
    NUM8(134, byte_array[13]),
    NUM8(135, byte_array[14]),
    NUM8(136, byte_array[15]),
    NUM8(137, byte_array[16]),
    NUM8(138, byte_array[17]),
    NUM8(139, byte_array[18]),
    NUM8(140, byte_array[19]),
    NUM8(141, byte_array[20]),
    NUM8(142, byte_array[21]),
    NUM8(143, byte_array[22]),
    NUM8(144, byte_array[23]),
    NUM8(145, byte_array[24]),
    NUM8(146, byte_array[25]),
    NUM8(147, byte_array[26]),
    NUM8(148, byte_array[27]),
    NUM8(149, byte_array[28]),
    NUM8(150, byte_array[29]),
    NUM8(151, byte_array[30]),
    NUM8(152, byte_array[31]),
    NUM8(153, byte_array[32]),
    TEXT(154, text_154, 32),
    NUM32(155, long_155),
    NUM16(156, int_156),
    NUM8(157, byte_157),
    NUM8(158, comm_irq),
    HEX16(159, comm_base_address),
    FLAG(160, flag_160),
    NUM16(161, int_161),
    FLAG(162, flag_162),
    FLAG(163, cache_conferences),
    NUM16(164, int_array[18]),
    FLAG(165, flag_165),
    FLAG(166, flag_166),
    FLAG(167, flag_167),
    FLAG(168, flag_168),
    NUM16(169, int_169),
    NUM16(170, int_170),
    NUM16(171, int_171),
    NUM8(172, byte_172),
    NUM16(173, int_array[19]),
    NUM8(174, byte_174),
    FLAG(175, flag_175),
    FLAG(176, flag_176),
    NUM16(177, int_array[20]),
    FLAG(178, flag_178),
    TEXT(179, text_179, 32),
    TEXT(180, text_180, 32),
    FLAG(181, flag_181),
    NUM16(182, int_182),
    FLAG(183, flag_183),
    NUM8(184, byte_184),
    NUM8(185, byte_185),
    TEXT(186, text_186, 9),
    FLAG(187, flag_187),
    FLAG(188, flag_188),
    TEXT(189, text_189, 6),
    TEXT(190, text_190, 6),
    FLAG(191, flag_191),
    FLAG(192, flag_192),
    FLAG(193, flag_193),
    FLAG(194, flag_194),
    FLAG(195, flag_195),
    FLAG(196, flag_196),
    FLAG(197, flag_197),
    NUM8(198, byte_198),
    TEXT(199, text_199, 32),
    TEXT(200, text_200, 33),
    TEXT(201, text_201, 33),
    TEXT(202, text_202, 33),
    TEXT(203, text_203, 27),
    TEXT(204, text_204, 33),
    FLAG(205, flag_205),
    FLAG(206, flag_206),
    FLAG(207, flag_207),
    FLAG(208, flag_208),
    FLAG(209, flag_209),
    FLAG(210, flag_210),
    FLAG(211, flag_211),
    FLAG(212, flag_212),
    FLAG(213, flag_213),
    FLAG(214, flag_214),
    FLAG(215, flag_215),
    FLAG(216, flag_216),
    FLAG(217, flag_217),
    FLAG(218, flag_218),
    FLAG(219, flag_219),
    NUM16(220, int_220),
    NUM16(221, int_221),
    NUM8(222, byte_222),
    NUM8(223, byte_223),
    NUM8(224, byte_224),
    NUM8(225, byte_225),
    NUM8(226, byte_226),
    NUM8(227, byte_227),
    NUM8(228, byte_228),
    TEXT(229, text_229, 61),
    TEXT(230, text_230, 33),
    TEXT(231, dir_231, 33),
    TEXT(232, text_232, 32),
    FLAG(233, flag_233),
    NUM16(234, int_array[21]),
    NUM16(235, int_array[22]),
    NUM16(236, int_array[23]),
    NUM16(237, int_array[24]),
    NUM16(238, int_array[25]),
    NUM16(239, int_array[26]),
    NUM16(240, int_array[27]),
    NUM16(241, int_array[28]),
    NUM16(242, int_242),
    NUM8(243, byte_243),
    TEXT(244, text_244, 33),
    FLAG(245, fido_enabled),
    TEXT(246, fido_config_path, 33),
    TEXT(247, fido_queue_path, 33),
    FLAG(248, flag_248),
    TEXT(249, text_249, 32),
    TEXT(250, text_250, 32),
    TEXT(251, text_251, 9),
    TEXT(252, text_252, 32),
    NUM16(253, int_array[29]),
    NUM16(254, int_array[30]),
    FLAG(255, flag_255),
    FLAG(256, flag_256),
    FLAG(257, flag_257),
    TEXT(258, text_258, 32),
    FLAG(259, flag_259),
    FLAG(260, flag_260),
    NUM16(261, int_261),
    NUM16(262, int_262),
    FLAG(263, flag_263),
    FLAG(264, flag_264),
    NUM8(265, byte_265),
    NUM8(266, byte_266),
    TEXT(267, text_267, 32),
    FLAG(268, flag_268),
    FLAG(269, flag_269),
    FLAG(270, flag_270),
    FLAG(271, flag_271),
    FLAG(272, flag_272),
    FLAG(273, flag_273),
    FLAG(274, flag_274),
    FLAG(275, flag_275),
    TEXT(276, text_276, 6),
    TEXT(277, text_277, 6),
    TEXT(278, text_278, 32),
    TEXT(279, text_279, 32),
    TEXT(280, text_280, 32),
    TEXT(281, text_281, 32),
    TEXT(282, text_282, 32),
    TEXT(283, text_283, 33),
    TEXT(284, text_284, 33),
    TEXT(285, text_285, 33),
    TEXT(286, text_286, 33),
    TEXT(287, text_287, 33),
    TEXT(288, text_288, 17),
    TEXT(289, text_289, 33),
    TEXT(290, text_290, 17),
    TEXT(291, text_291, 17),
    TEXT(292, text_292, 17),
    TEXT(293, text_293, 6),
    TEXT(294, text_294, 2),
    TEXT(295, text_295, 65),
    FIRST_CHAR(296, char_296, 100),
    NUM16(297, int_297),
    NUM16(298, int_298),
    FLAG(299, flag_299),
    FLAG(300, flag_300),
    FLAG(301, flag_301),
    FLAG(302, flag_302),
    FLAG(303, flag_303),
    FLAG(304, flag_304),
    NUM16(305, int_305),
    NUM16(306, int_306),
    NUM16(307, int_307),
    NUM16(308, int_308),
    NUM16(309, int_309),
    YES_MASK(310, mask_310, 100),
    TEXT(311, text_311, 32),
    TEXT(312, text_312, 33),
    TEXT(313, text_313, 42),
    TEXT(314, modem_answer, 42),
    FLAG(315, flag_315),
    TEXT(316, modem_dial, 42),
    NUM16(317, int_317),
    NUM16(318, int_318),
    FLAG(319, flag_319),
    NUM16(320, int_320),
    NUM8(321, byte_321),
    FLAG(322, flag_322),
    FLAG(323, flag_323),
};

// Bytes a field of each kind takes, but for texts (their room).
static constexpr uint8_t FIELD_BYTES[] = {0, 1, 1, 2, 4, 2, 1, 0, 1, 1};
// FIELD_BYTES is indexed by CfgKind, so its entries must keep the order of the enum. The assertion
// counts up to the last kind; a kind added after CFG_YES_MASK has to be named here instead, along
// with its own entry.
static_assert(sizeof FIELD_BYTES == CFG_YES_MASK + 1);

// Bytes of HostConfig that a row writes.
static constexpr size_t stored_size(const CfgRow &row) {
    // A text takes its whole room whatever its length, and a scratch row takes 0 bytes since it
    // has no field. For CFG_FIRST_CHAR and CFG_YES_MASK the answer is the one byte kept, not the
    // room.
    return row.kind == CFG_TEXT ? row.room : FIELD_BYTES[row.kind];
}

static constexpr bool rows_follow_the_lines() {
    for (int i = 0; i < CFG_LINE_COUNT; ++i)
        if (ROWS[i].line != i + 1) return false;
    return true;
}

// No two rows write the same byte, so no field is filled twice.
static constexpr bool rows_do_not_overlap() {
    for (int i = 0; i < CFG_LINE_COUNT; ++i)
        for (int j = i + 1; j < CFG_LINE_COUNT; ++j) {
            // Each row covers the bytes from its offset up to, but not including, its end, so
            // fields that merely touch do not clash. The scratch row is the empty range 0 to 0,
            // which the test below never counts as an overlap, even with version at offset 0.
            size_t a = ROWS[i].offset, b = ROWS[j].offset;
            size_t a_end = a + stored_size(ROWS[i]), b_end = b + stored_size(ROWS[j]);
            if (a < b_end && b < a_end) return false;
        }
    return true;
}

static constexpr int rows_of_kind(uint8_t kind) {
    int count = 0;
    for (const CfgRow &row : ROWS)
        if (row.kind == kind) ++count;
    return count;
}

static_assert(rows_follow_the_lines());
static_assert(rows_do_not_overlap());
// 102 texts (three of them into the scratch room), 101 flags, 60 numbers in
// 8 bits, 56 in 16, 2 in 32, one hexadecimal number and line 87.
static_assert(rows_of_kind(CFG_TEXT) + rows_of_kind(CFG_SCRATCH) + rows_of_kind(CFG_FIRST_CHAR) +
                  rows_of_kind(CFG_YES_MASK) ==
              102);
static_assert(rows_of_kind(CFG_FLAG) == 101);
static_assert(rows_of_kind(CFG_INT8) == 60);
static_assert(rows_of_kind(CFG_INT16) == 56);
static_assert(rows_of_kind(CFG_INT32) == 2);
static_assert(rows_of_kind(CFG_HEX16) == 1);
// The seven counts add up to the whole file: 102 + 101 + 60 + 56 + 2 + 1 + 1 = 323. Giving a row
// another kind therefore means correcting two of them.
static_assert(rows_of_kind(CFG_CHOICE) == 1);

// A run as stored: the kind in the top 4 bits of the first field's offset,
// the room, and how many lines it covers.
struct CfgRun {
    uint16_t kind_offset; // kind << 12 | offset
    uint8_t room;
    // A byte, so one run covers at most 255 lines; stored_runs opens a new one at that point.
    uint8_t count;
};

// Splits the 16-bit word into offsets of 0 to 4095 and kinds of 0 to 15. HostConfig may grow only
// while every field that has a row still starts below 4096.
constexpr int CFG_OFFSET_BITS = 12;

// Row i continues the run of row i - 1.
static constexpr bool continues_run(int i) {
    const CfgRow &row = ROWS[i], &before = ROWS[i - 1];
    return row.kind == before.kind && row.room == before.room &&
           row.offset == before.offset + stored_size(before);
}

static constexpr int run_count(void) {
    // Starts at 1 because the first row opens a run without having a row before it to compare
    // with.
    int runs = 1;
    for (int i = 1; i < CFG_LINE_COUNT; ++i)
        if (!continues_run(i)) ++runs;
    return runs;
}
// Sizes the stored array, so it must match the number of runs stored_runs opens. The split at 255
// lines is not counted here; the longest run now is the 33 lines of byte_array. A run beyond 255
// would index past the array and stop the build.
constexpr int CFG_RUN_COUNT = run_count();

// Every offset and kind fits its bits of the stored word.
static constexpr bool rows_fit_their_word() {
    for (const CfgRow &row : ROWS)
        if (row.offset >= 1u << CFG_OFFSET_BITS || row.kind >= 1u << (16 - CFG_OFFSET_BITS))
            return false;
    return true;
}
static_assert(rows_fit_their_word());
// The walk counts runs in a byte.
static_assert(CFG_RUN_COUNT <= 255);

// A function cannot return a bare array, so the runs are wrapped in a struct for stored_runs to
// hand back as one constant.
struct CfgRuns {
    CfgRun run[CFG_RUN_COUNT];
};

static constexpr CfgRuns stored_runs(void) {
    CfgRuns runs{};
    // No run is open yet; the first row always takes the branch below, which moves this to 0
    // before it is used as an index.
    int r = -1;
    for (int i = 0; i < CFG_LINE_COUNT; ++i) {
        // The order of the tests matters: for row 0 the first one ends the condition, so neither
        // the row before it nor run -1 is read.
        if (i == 0 || !continues_run(i) || runs.run[r].count == 255) {
            ++r;
            // The count starts at 0 because the increment after this block also counts the row
            // that opened the run. The largest word possible with the present kinds is 9 << 12 |
            // 4095 = 40959, so the cast loses nothing.
            runs.run[r] = {static_cast<uint16_t>(ROWS[i].kind << CFG_OFFSET_BITS | ROWS[i].offset),
                           ROWS[i].room, 0};
        }
        ++runs.run[r].count;
    }
    return runs;
}

// Built entirely at compile time. The run-time walk reads only this and FIELD_BYTES; ROWS serves
// just the constant expressions above.
static constexpr CfgRuns CFG_RUNS = stored_runs();

// The walk gives back exactly the rows as written.
static constexpr bool runs_give_the_rows() {
    // Runs on across all the runs, so it is the row number the walk has reached. If the counts
    // came to more than 323, reading ROWS[i] would leave the array and fail the build.
    int i = 0;
    for (const CfgRun &run : CFG_RUNS.run)
        for (int k = 0; k < run.count; ++k, ++i) {
            const CfgRow &row = ROWS[i];
            size_t step = k == 0 ? 0 : stored_size(ROWS[i - 1]);
            // Repeats the unfolding of cfg_walk_next: the first row of a run takes its offset from
            // the packed word, later ones from the row before plus its size. A change to the
            // unfolding in either place must be made in both, or this proves nothing about the
            // real walk.
            if (row.kind != run.kind_offset >> CFG_OFFSET_BITS || row.room != run.room ||
                row.offset != (k == 0 ? (run.kind_offset & 0xFFF) : ROWS[i - 1].offset + step))
                return false;
        }
    return i == CFG_LINE_COUNT;
}
static_assert(runs_give_the_rows());

// Unfolds one row per call. The walk itself holds all the state, so several walks can go on
// independently. The end is not tested: after CFG_LINE_COUNT calls the next one would read past
// the last run.
const CfgLine &cfg_walk_next(CfgWalk *walk) {
    CfgLine &line = walk->line;
    // True for a fresh walk as well, since left starts at 0, so the first call loads run 0 without
    // a special case.
    if (walk->left == 0) {
        const CfgRun &run = CFG_RUNS.run[walk->run++];
        walk->left = run.count;
        line = {static_cast<uint8_t>(run.kind_offset >> CFG_OFFSET_BITS), run.room,
                static_cast<uint16_t>(run.kind_offset & ((1u << CFG_OFFSET_BITS) - 1))};
    } else {
        line.offset = static_cast<uint16_t>(
            line.offset + (line.kind == CFG_TEXT ? line.room : FIELD_BYTES[line.kind]));
    }
    --walk->left;
    // Refers to the line inside the walk, which the next call overwrites and which lives no longer
    // than the walk. Copy it to keep a row.
    return line;
}

// Starts a new walk each time, so reaching row i costs i + 1 steps; reading the lines in order is
// cheaper with one walk of your own. Row 322 takes 323 steps, exactly the most a walk allows, and
// a negative i gives row 0.
CfgLine cfg_line(int i) {
    CfgWalk walk;
    // Takes a copy rather than a reference, because the walk is a local variable and its line is
    // gone once this returns.
    CfgLine line = cfg_walk_next(&walk);
    while (i-- > 0)
        line = cfg_walk_next(&walk);
    return line;
}
