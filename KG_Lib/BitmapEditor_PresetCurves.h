#pragma once
// The eight preset tone curves of the bitmap editor and their fixed mixes. Each is the plain
// natural spline through its control points; 0 maps to 0 and 255 to 255, and between the points
// the value is not limited to 0..255.

float BE_CurveBrighten(float x);        // contrast down, 127.5 fixed
float BE_CurveSoften(float x);          // S-curve: contrast up
float BE_CurveShadowsDark(float x);     // lower tones darkened
float BE_CurveShadowsLight(float x);    // middle and upper tones lifted
float BE_CurveLiftA(float x);           // very strong lift of the dark tones
float BE_CurveLiftB(float x);           // strong lift, 255 from 154.2
float BE_CurveHighlightsDown(float x);  // the back-light curve
float BE_CurveStrongLift(float x);      // strong lift of shadows and midtones

// w x BE_CurveLiftA + (1 - w) x BE_CurveLiftB with w = 0.25, 0.35, 0.55, 0.72, 0.80.
float BE_CurveMix25(float x);
float BE_CurveMix35(float x);
float BE_CurveMix55(float x);
float BE_CurveMix72(float x);
float BE_CurveMix80(float x);

// X moved toward BE_CurveSoften (Amount > 0) or BE_CurveBrighten (Amount < 0) with the weight
// sqrt(|Amount| / 128); beyond 128 it goes past the curve.
float BE_ShadowHighlightCurve(float amount, float x);
// X moved toward BE_CurveShadowsDark / BE_CurveShadowsLight by Amount out of 255.
float BE_MixCurveShadowsDark(float amount, float x);
float BE_MixCurveShadowsLight(float amount, float x);
