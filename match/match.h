#pragma once
// The match: its loop and keys, the ball, the round ends, the computer and the drawing.

namespace velmora {

// Runs one match from the rounds screen to the cleared screen. Called by the title menu.
void PlayMatch();

// Moves a ball in flight one step: paddles, walls, misses. Called once per match pass.
void MoveBall();
// Ends a round that player 1 lost (or the match). Called by MoveBall.
void Player1Missed();
// Ends a round that player 2 lost (or the match). Called by MoveBall.
void Player2Missed();
// Counts the round and, after the last one, shows the result and waits for Enter.
// Called first by Player1Missed and Player2Missed.
void CheckMatchEnd();

// Sets p2Move for the computer's paddle, and keeps a ball it holds on the paddle. Called once
// per pass in a one-player match.
void ComputerMove();

// Blackens the screen from the middle column outward. Called once at match start.
void WipeCourt();
// Draws player 1's paddle at the left edge, clearing its strip. Called every pass.
void DrawPaddle1();
// Draws player 2's paddle at the right edge, mirrored. Called every pass.
void DrawPaddle2();
// Draws the ball in flight, clearing the strip around it. Called every pass while in flight.
void DrawBall();
// Prints the goals and the round on row 25 and the line above it. Called every pass.
void DrawScoreLine();

}  // namespace velmora
