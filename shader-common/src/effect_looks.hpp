// The effect looks: the 80 words at the end of the effect parameters (byte 112 on), 68 looks of
// which six are three-word colours. Every reader (the effects kernels and draws, the lights, the
// CPU tuning and its tests) names a look by its word offset here, never by its look number: a
// colour takes three words, so from look 17 on the look number and the word offset part ways.
//
//   effect_word(e, kLookBeamRun)           one float look (lights.hpp)
//   effect_colour(e, kLookBeamColour)      a colour look's three words
//
// | looks   | words   | what                                                  |
// |---------|---------|-------------------------------------------------------|
// | 0–7     | 0–7     | ribbons (1: full throttle, shared with the plumes)     |
// | 8–12    | 8–12    | plumes (8: tail radius, shared with the thrusters)     |
// | 13–20   | 13–22   | beams, colour at 16–18                                 |
// | 21–29   | 23–33   | blast balls, colour at 24–26                           |
// | 30–35   | 34–41   | blast flashes, colour at 36–38                         |
// | 36–49   | 42–57   | shield hits, colour at 44–46                           |
// | 50      | 58      | blasts' least radius in pixels                         |
// | 51–67   | 59–79   | thrusters, colours at 60–62 and 68–70                  |
#ifndef VEY_SHADER_COMMON_EFFECT_LOOKS
#define VEY_SHADER_COMMON_EFFECT_LOOKS

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

const int kEffectLookWords = 80;

const int kLookRibbonExhaustSpeed = 0;    // times the kind's exhaust speed, m/s
const int kLookFullThrottle = 1;          // forward acceleration, m/s², that counts as full throttle
const int kLookRibbonLeastPixels = 2;
const int kLookRibbonBrightness = 3;
const int kLookRibbonFadeExponent = 4;
const int kLookRibbonRadiusFloor = 5;
const int kLookRibbonStartBehind = 6;     // ribbon radii behind the anchor
const int kLookRibbonThrottleWeight = 7;  // in the per-sample intensity filter
const int kLookTailRadius = 8;            // plumes and thrusters: of the head radius
const int kLookPlumeLeastPixels = 9;
const int kLookPlumeBrightness = 10;      // at the nozzle
const int kLookPlumeNozzleLength = 11;    // of the plume
const int kLookPlumeTailColour = 12;      // of the head colour
const int kLookBeamBrightness = 13;
const int kLookBeamLife = 14;             // s
const int kLookBeamRadius = 15;           // m
const int kLookBeamColour = 16;           // 3 words
const int kLookBeamRun = 19;              // how far a missed beam runs, times its aim distance
const int kLookBeamMiss = 20;             // miss distance, times the target's size
const int kLookBeamLeastSize = 21;        // m
const int kLookBeamLeastPixels = 22;
const int kLookBallLife = 23;             // s
const int kLookBallColour = 24;           // 3 words
const int kLookBallStartRadius = 27;
const int kLookBallBrightness = 28;
const int kLookBallFadeExponent = 29;
const int kLookBallGrowth = 30;
const int kLookBallGrowthExponent = 31;
const int kLookBallScale = 32;            // 0 or less: no balls
const int kLookBallGlowExponent = 33;
const int kLookFlashLife = 34;            // s
const int kLookFlashStartRadius = 35;
const int kLookFlashColour = 36;          // 3 words
const int kLookFlashGrowth = 39;
const int kLookFlashBrightness = 40;
const int kLookFlashScale = 41;           // 0 or less: no flashes
const int kLookShieldRimFloor = 42;
const int kLookShieldLife = 43;           // s
const int kLookShieldColour = 44;         // 3 words
const int kLookShieldRimStrength = 47;
const int kLookShieldRimBoost = 48;       // while fresh
const int kLookShieldRimExponent = 49;
const int kLookShieldRingRadius = 50;     // final angular radius, radians
const int kLookShieldRingGrowth = 51;     // exponent
const int kLookShieldRingStrength = 52;
const int kLookShieldRingWidth = 53;      // radians
const int kLookShieldFill = 54;           // inside the ring
const int kLookShieldSpotStrength = 55;
const int kLookShieldSpotWidth = 56;      // radians
const int kLookShieldSpotLife = 57;       // s
const int kLookBlastLeastPixels = 58;     // also the core radius
const int kLookThrusterFullDemand = 59;
const int kLookThrusterHeadColour = 60;   // 3 words
const int kLookThrusterBrightness = 63;
const int kLookThrusterLength = 64;       // m at full brightness
const int kLookThrusterTurnWeight = 65;
const int kLookThrusterThreshold = 66;    // strength at or below which it is not lit
const int kLookThrusterHeadRadius = 67;   // of the engine row's radius
const int kLookThrusterTailColour = 68;   // 3 words
const int kLookThrusterHeadBrightness = 71;
const int kLookThrusterExponent = 72;     // of the brightness along the jet
const int kLookThrusterLeastLength = 73;  // pixels
const int kLookThrusterTailBrightness = 74;
const int kLookThrusterLeastPixels = 75;
const int kLookThrusterPulsePeriod = 76;  // s; 0 or less: no pulsing
const int kLookThrusterShortestPulse = 77;  // s
const int kLookThrusterPulseEdge = 78;      // s
const int kLookThrusterStrengthWeight = 79;

VEY_END

#endif
