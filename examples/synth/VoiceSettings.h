#pragma once

/** The sound of every voice, read from the parameters once per block and shared by all voices. */
struct VoiceSettings
{
    float sawLevel = 0.7f;
    float pulseLevel = 0.25f;
    float pulseWidth = 0.5f;
    float detuneCents = 10.0f;
    float stereoWidth = 0.6f;

    float cutoffHz = 2400.0f;
    float resonance = 0.25f;
    float filterEnvelopeAmount = 0.35f;
    float filterDecaySeconds = 0.35f;

    float attackSeconds = 0.005f;
    float decaySeconds = 0.3f;
    float sustainLevel = 0.6f;
    float releaseSeconds = 0.25f;

    float velocitySensitivity = 0.6f;
};
