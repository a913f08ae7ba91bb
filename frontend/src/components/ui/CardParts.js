import { styled } from './styled.js'

// The parts inside a Card (Card.vue).
export const CardHeader = styled('CardHeader', 'div', 'flex flex-col gap-1.5 p-6')
export const CardTitle = styled('CardTitle', 'div', 'font-semibold leading-none')
export const CardDescription = styled('CardDescription', 'div', 'text-sm text-muted-foreground')
export const CardContent = styled('CardContent', 'div', 'p-6 pt-0')
export const CardFooter = styled('CardFooter', 'div', 'flex items-center p-6 pt-0')
