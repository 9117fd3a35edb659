// SPDX-License-Identifier: MIT
// The host configuration: the record filled from KESTRAN.DAT, one field per
// line of the file, and the one entry point that finds, checks and reads it.
#pragma once

#include <cstddef>
#include <cstdint>

// One field for every stored line of KESTRAN.DAT. Texts are zero-terminated
// in rooms of the sizes given (at most room - 1 characters); flags are 1 or 0;
// numbers keep the low 8, 16 or 32 bits of their line. Fields this program
// does not use are named after their kind and line. The order is the host's.
struct HostConfig {
    char version[52];
    char text_2[16];
    char text_3[14];
    uint8_t flag_4;
    uint8_t flag_5;
    int16_t int_array[31];
    char text_24[32];
    char text_25[32];
    char text_26[32];
    char text_27[32];
    char text_28[32];
    char text_179[32];
    char text_29[32];
    char text_180[32];
    char text_30[32];
    char conf_file_path[32]; // path and base name of CNAMES.@@@ and CNAMES.ADD
    char text_32[32];
    char text_33[32];
    char text_34[32];
    char text_35[32];
    char text_36[32];
    char text_37[32];
    char text_38[32];
    char text_39[32];
    char text_40[32];
    char text_41[32];
    char text_42[32];
    char text_43[32];
    char text_44[32];
    char text_45[32];
    char text_46[32];
    char text_47[32];
    char text_48[32];
    char text_49[32];
    char text_50[32];
    char text_154[32];
    uint8_t byte_51;
    char comm_port[8];
    int32_t long_53;
    uint8_t flag_54;
    char text_55[42];
    char text_313[42];
    char text_56[42];
    char modem_answer[42];
    char modem_dial[42];
    int16_t int_317;
    int16_t int_318;
    uint8_t flag_57;
    uint8_t flag_58;
    uint8_t flag_59;
    uint8_t flag_60;
    uint8_t flag_61;
    uint8_t flag_62;
    uint8_t flag_63;
    uint8_t flag_64;
    uint8_t flag_65;
    char text_66[6];
    char text_67[6];
    int32_t long_155;
    int16_t int_156;
    uint8_t byte_157;
    uint8_t comm_irq;
    uint16_t comm_base_address;
    uint8_t flag_160;
    uint8_t flag_175;
    uint8_t flag_68;
    uint8_t flag_69;
    uint8_t flag_70;
    uint8_t flag_71;
    uint8_t flag_72;
    uint8_t flag_73;
    uint8_t flag_74;
    uint8_t flag_75;
    uint8_t flag_76;
    uint8_t flag_77;
    uint8_t flag_78;
    uint8_t flag_79;
    uint8_t flag_80;
    uint8_t flag_81;
    uint8_t flag_82;
    uint8_t flag_83;
    uint8_t flag_84;
    uint8_t flag_85;
    uint8_t flag_86;
    char choice_87; // 'Y', 'A' or 'N'
    uint8_t flag_88;
    uint8_t byte_89;
    int16_t int_161;
    uint8_t flag_162;
    uint8_t cache_conferences; // the conference store may cache records
    uint8_t flag_165;
    uint8_t flag_187;
    uint8_t flag_166;
    uint8_t flag_167;
    uint8_t flag_168;
    int16_t int_169;
    int16_t int_182;
    uint8_t flag_90;
    int16_t int_91;
    uint8_t byte_92;
    uint8_t byte_93;
    char text_94[66];
    char text_186[9];
    char text_95[32];
    char text_96[5];
    char text_array[10][62];
    uint16_t highest_conference; // line 108 as read
    uint16_t num_conferences;    // highest_conference + 1
    int16_t int_109;
    uint8_t byte_110;
    uint8_t byte_111;
    uint8_t flag_112;
    char text_113[8];
    uint8_t byte_114;
    uint8_t flag_115;
    uint8_t flag_116;
    uint8_t byte_117;
    uint8_t flag_118;
    uint8_t byte_119;
    int16_t int_120;
    int16_t int_170;
    int16_t int_171;
    uint8_t flag_181;
    uint8_t flag_176;
    uint8_t byte_172;
    uint8_t flag_178;
    uint8_t flag_183;
    uint8_t byte_184;
    uint8_t flag_188;
    char text_189[6];
    char text_190[6];
    uint8_t flag_191;
    uint8_t flag_192;
    uint8_t flag_193;
    uint8_t flag_194;
    uint8_t flag_195;
    uint8_t flag_196;
    uint8_t flag_197;
    uint8_t byte_198;
    uint8_t byte_array[33];
    uint8_t byte_174;
    uint8_t byte_185;
    char text_199[32];
    char text_200[33];
    char text_201[33];
    char text_202[33];
    char text_203[27];
    char text_204[33];
    uint8_t flag_205;
    uint8_t flag_206;
    uint8_t flag_207;
    uint8_t flag_208;
    uint8_t flag_209;
    uint8_t flag_210;
    uint8_t flag_211;
    uint8_t flag_212;
    uint8_t flag_213;
    uint8_t flag_214;
    uint8_t flag_215;
    uint8_t flag_216;
    uint8_t flag_217;
    uint8_t flag_218;
    uint8_t flag_219;
    int16_t int_220;
    int16_t int_221;
    uint8_t byte_222;
    uint8_t byte_223;
    uint8_t byte_224;
    uint8_t byte_225;
    uint8_t byte_226;
    uint8_t byte_227;
    uint8_t byte_228;
    char text_229[61];
    char text_230[33];
    char dir_231[33];
    char text_232[32];
    uint8_t flag_233;
    int16_t int_242;
    uint8_t byte_243;
    char text_244[33];
    uint8_t fido_enabled; // Fido conferences are in use
    uint8_t flag_301;
    uint8_t flag_302;
    uint8_t flag_303;
    uint8_t flag_304;
    int16_t int_305;
    int16_t int_306;
    int16_t int_307;
    int16_t int_308;
    int16_t int_309;
    char fido_config_path[33]; // the Fido conference configuration file
    char fido_queue_path[33];
    uint8_t flag_248;
    char text_249[32];
    char text_250[32];
    char text_251[9];
    char text_252[32];
    uint8_t flag_255;
    uint8_t flag_256;
    uint8_t flag_257;
    char text_258[32];
    uint8_t flag_259;
    uint8_t flag_260;
    int16_t int_261;
    int16_t int_262;
    uint8_t flag_263;
    uint8_t flag_264;
    uint8_t byte_265;
    uint8_t byte_266;
    char text_267[32];
    uint8_t flag_268;
    uint8_t flag_269;
    uint8_t flag_270;
    uint8_t flag_271;
    uint8_t flag_272;
    uint8_t flag_273;
    uint8_t flag_274;
    uint8_t flag_275;
    uint8_t flag_315;
    char text_276[6];
    char text_277[6];
    uint8_t mask_310; // bit i: an upper-case 'Y' at position i of line 310
    char text_311[32];
    char text_278[32];
    char text_279[32];
    char text_280[32];
    char text_281[32];
    char text_282[32];
    char text_283[33];
    char text_284[33];
    char text_285[33];
    char text_286[33];
    char text_287[33];
    char text_288[17];
    char text_289[33];
    char text_290[17];
    char text_291[17];
    char text_292[17];
    char text_293[6];
    char text_294[2];
    char text_295[65];
    char char_296;
    int16_t int_297;
    int16_t int_298;
    uint8_t flag_299;
    uint8_t flag_300;
    char text_312[33];
    uint8_t flag_319;
    int16_t int_320;
    uint8_t byte_321;
    uint8_t flag_322;
    uint8_t flag_323;
};

// The fields the rest of the program reads.
static_assert(sizeof(HostConfig::num_conferences) == 2);
static_assert(sizeof(HostConfig::conf_file_path) == 32);
static_assert(sizeof(HostConfig::cache_conferences) == 1);
static_assert(sizeof(HostConfig::fido_enabled) == 1);
static_assert(sizeof(HostConfig::fido_config_path) == 33);

constexpr int HOST_CONFIG_PATH_ROOM = 66; // a DOS path of 65 characters and its zero

// Filled once by host_config_load, only read afterwards.
extern HostConfig host_config;
// The path of KESTRAN.DAT in use: set to "KESTRAN.DAT" by the caller before
// host_config_load; afterwards the bare name or host_config_found_path.
extern const char *host_config_path;
// Where the path of a KESTRAN.DAT found beside the program or on PATH is built.
extern char host_config_found_path[HOST_CONFIG_PATH_ROOM];
// The length of line 246 as written, trailing blanks aside: longer than the
// room of fido_config_path, it was cut there, as the host cuts it, and the
// cut path names some other file.
extern uint16_t host_config_fido_line_length;

// Finds (see host_config_locate), opens and checks KESTRAN.DAT, reads it
// whole into host_config and closes it. Ends the program through fatal_exit
// when it cannot.
void host_config_load(const char *program_path);
